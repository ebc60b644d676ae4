#include "host/web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "host/common/key_script.h"
#include "host/common/picture_scaler.h"
#include "host/common/screen_text.h"
#include "host/common/wall_clock.h"
#include "host/web/page_protocol.h"
#include "host/web/web_keys.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

using page_protocol::kNewsInput;
using page_protocol::kNewsPlayAgain;
using page_protocol::kNewsStart;
using page_protocol::kStateEnded;
using page_protocol::kStateRunning;
using page_protocol::kStateWaitingToStart;

constexpr double kWaitForever = -1.0;
// Waits shorter than this are spun out: a browser timer cannot be so short.
constexpr double kShortestSleepMs = 1.0;
// The largest intermediate canvas side; browsers take 8192 everywhere.
constexpr int kMaxCanvasSide = 8192;
constexpr std::uint32_t kOpaque = 0xFF000000u;

WebHost* pageHost = nullptr;  // the page's one host, for the page's calls
// The key callback runs before the page's own listeners see the key.
constexpr EM_BOOL kUseCapture = 1;

// The page's side, in web_page.js.
EM_JS(void, PageSetState, (int state, int exitStatus), { Page.setState(state, exitStatus); });
EM_JS(void, PageWake, (int news), { Page.wake(news); });
EM_JS(void, PageSetSeed, (double hundredths), { Page.seedClock = hundredths; });
EM_JS(double, PageTimeOfDayHundredths, (), { return Page.timeOfDayHundredths(); });
EM_ASYNC_JS(int, PageWait, (double timeoutMs), { return await Page.wait(timeoutMs); });
EM_JS(void, PageOutputSize, (int* width, int* height), {
  const size = Page.outputSize();
  HEAP32[width >> 2] = size[0];
  HEAP32[height >> 2] = size[1];
});
EM_JS(void, PageDraw,
      (const void* pixels, int width, int height, int wholeWidth, int wholeHeight, int pictureWidth,
       int pictureHeight),
      { Page.draw(pixels, width, height, wholeWidth, wholeHeight, pictureWidth, pictureHeight); });
EM_JS(int, PageStartSound, (), { return Page.startSound(); });
EM_JS(void, PagePlaySamples, (const float* samples, int count),
      { Page.playSamples(samples, count); });
EM_JS(void, PageStopSound, (), { Page.stopSound(); });
EM_JS(void, PageShowStart, (int sound, int touch), { Page.showStart(sound, touch); });
EM_ASYNC_JS(void, PageGiveWay, (), { await Page.giveWay(); });
EM_JS(void, PageBeginRun, (), { Page.beginRun(); });
EM_JS(void, PageShowEnd, (int status), { Page.showEnd(status); });
EM_JS(void, PageRefuse, (const char* line), { Page.refuse(UTF8ToString(line)); });
EM_JS(void, PageReadScreen, (const char* text, int length), { Page.readScreen(text, length); });
EM_JS(void, PageTakeKeys, (int taking), { Page.takeKeys(taking); });
EM_JS(int, PageQuery, (char* into, int room), { return Page.query(into, room); });

// Canvas bytes are red, green, blue, alpha in memory: 0xAABBGGRR.
void PaletteToCanvas(const Palette& palette, ArgbPalette& canvas) {
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const Rgb6& level = palette[i];
    canvas[i] = kOpaque | static_cast<std::uint32_t>(DacLevelTo8Bit(level.blue)) << 16 |
                static_cast<std::uint32_t>(DacLevelTo8Bit(level.green)) << 8 |
                DacLevelTo8Bit(level.red);
  }
}

}  // namespace

WebHost::WebHost(const AddressSettings& settings) : settings_(settings) {
  pageHost = this;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, kUseCapture,
                                  [](int type, const EmscriptenKeyboardEvent* event, void* self) {
                                    return OnKeyDown(type, event, self);
                                  });
}

WebHost::~WebHost() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, kUseCapture, nullptr);
  if (pageHost == this) pageHost = nullptr;
}

int WebHost::OnKeyDown(int, const void* event, void* self) {
  auto* host = static_cast<WebHost*>(self);
  const auto* keyEvent = static_cast<const EmscriptenKeyboardEvent*>(event);
  // Before the start and after the end the keys belong to the page.
  if (!host->running_) return 0;
  const WebKey key = TranslateDomKey(
      keyEvent->key, {keyEvent->ctrlKey != 0, keyEvent->altKey != 0, keyEvent->metaKey != 0});
  if (key.key.empty()) return 0;
  host->Typed(key.key);
  return key.suppress ? 1 : 0;
}

void WebHost::Typed(KeyString key) {
  if (!running_) return;
  // Keys beyond what the program can take in are dropped, as a full key
  // buffer drops them.
  if (pendingCount_ < pending_.size()) {
    pending_[(pendingHead_ + pendingCount_) % pending_.size()] = key;
    ++pendingCount_;
  }
  PageWake(kNewsInput);
}

void WebHost::TypeNamedKey(std::string_view name) {
  // The page offers only keys; any other name types nothing.
  if (const std::optional<KeyString> key = KeyNamed(name)) Typed(*key);
}

std::int64_t WebHost::NowUs() {
  return static_cast<std::int64_t>((emscripten_get_now() - runStartMs_) *
                                   kMicrosecondsPerMillisecond);
}

std::int64_t WebHost::TimeOfDayHundredths() {
  const std::int64_t reading = TimeOfDayHundredthsAfter(clockStartHundredths_, NowUs());
  PageSetSeed(static_cast<double>(reading));
  return reading;
}

void WebHost::PumpInput(KeyBuffer& keys) {
  while (pendingCount_ > 0) {
    keys.Push(pending_[pendingHead_]);  // a full buffer drops the key
    pendingHead_ = (pendingHead_ + 1) % pending_.size();
    --pendingCount_;
  }
}

void WebHost::Present(Showing showing) {
  if (!TakeFrame(showing)) return;
  ConvertFrame();
  DrawFrame();
}

bool WebHost::TakeFrame(Showing showing) {
  if (display_ == nullptr) return false;
  PixelSize output;
  PageOutputSize(&output.width, &output.height);
  if (showing == Showing::IfChanged && display_->generation() == shownGeneration_ &&
      output == shownOutput_)
    return false;
  if (showing == Showing::Always || display_->generation() != shownGeneration_) {
    // The screen's text goes to the page's reader whenever it changed.
    std::string text = ScreenText(*display_);
    if (text != shownText_) {
      shownText_ = std::move(text);
      PageReadScreen(shownText_.data(), static_cast<int>(shownText_.size()));
    }
  }
  shownGeneration_ = display_->generation();
  shownOutput_ = output;
  display_->Render(frame_);
  // The window host's two steps on the page's canvas: the mode's pixels
  // enlarged by whole factors without smoothing, then filtered linearly
  // over the fraction left, so at most one pixel blends at each edge.
  plan_ = PlanScaling({frame_.width, frame_.height}, output, kMaxCanvasSide);
  return plan_.picture.width > 0 && plan_.picture.height > 0;
}

void WebHost::ConvertFrame() {
  PaletteToCanvas(frame_.palette, canvasPalette_);
  const std::size_t count = frame_.pixels.size();
  if (canvasPixelRoom_ < count) {
    // Room only: the conversion writes every pixel, so none is cleared first.
    canvasPixels_.reset(new std::uint32_t[count]);
    canvasPixelRoom_ = count;
  }
  ConvertFrameToArgb(frame_, canvasPalette_, {canvasPixels_.get(), count}, frame_.width);
}

void WebHost::DrawFrame() {
  PageDraw(canvasPixels_.get(), frame_.width, frame_.height, plan_.intermediate.width,
           plan_.intermediate.height, plan_.picture.width, plan_.picture.height);
}

int WebHost::Suspend(double timeoutMs, KeysRead keysRead) {
  Present(Showing::IfChanged);
  // The page shows its keys only while the program waits for one.
  if (keysRead != shownKeysRead_) {
    shownKeysRead_ = keysRead;
    PageTakeKeys(keysRead == KeysRead::Now ? 1 : 0);
  }
  return PageWait(timeoutMs);
}

void WebHost::WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) {
  display_ = &display;
  for (;;) {
    PumpInput(keys);
    const std::int64_t now = NowUs();
    if (now >= untilUs) return;
    const double leftMs = static_cast<double>(untilUs - now) / kMicrosecondsPerMillisecond;
    if (leftMs < kShortestSleepMs) {
      while (NowUs() < untilUs) {
      }
      PumpInput(keys);
      return;
    }
    Suspend(leftMs, KeysRead::Later);
  }
}

void WebHost::Idle(const Display& display, KeyBuffer& keys) {
  display_ = &display;
  PumpInput(keys);
  if (!keys.empty()) return;
  // Nothing changes until the page has news, so nothing runs meanwhile.
  Suspend(kWaitForever, KeysRead::Now);
  PumpInput(keys);
}

void WebHost::PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) {
  const std::int64_t startUs = NowUs();
  const std::int64_t totalUs = TotalDurationUs(tones);
  if (speaker_ != nullptr) {
    // The tones become samples at once, in pieces the synthesizer's queue
    // holds, and the page plays them on from where the last ones ended.
    samples_.clear();
    std::size_t next = 0;
    while (next < tones.size()) {
      std::int64_t pieceUs = 0;
      while (next < tones.size() && speaker_->Queue(tones[next])) {
        pieceUs += std::max<std::int64_t>(tones[next].durationUs, 0);
        ++next;
      }
      const auto count =
          static_cast<std::size_t>(pieceUs * speaker_->sampleRateHz() / kMicrosecondsPerSecond);
      const std::size_t at = samples_.size();
      samples_.resize(at + count);
      speaker_->Render(std::span<float>(samples_).subspan(at));
    }
    if (!samples_.empty()) PagePlaySamples(samples_.data(), static_cast<int>(samples_.size()));
  }
  WaitUntil(startUs + totalUs, display, keys);
}

void WebHost::Shutdown(const Display& display) {
  display_ = &display;
  if (speaker_ != nullptr) speaker_->Stop();
  PageStopSound();
  Present(Showing::IfChanged);
}

void WebHost::StartSound() {
  const int rate = PageStartSound();
  if (rate > 0 && (speaker_ == nullptr || speaker_->sampleRateHz() != rate))
    speaker_ = std::make_unique<SpeakerSynth>(rate);
}

void WebHost::BeginRun(const Display& display) {
  display_ = &display;
  pendingCount_ = 0;
  if (!started_) {
    PageSetState(kStateWaitingToStart, 0);
    PageShowStart(settings_.mute ? 0 : 1, settings_.touch ? 1 : 0);
    // Each step of the first frame in a task of its own, so no piece of the
    // program's start keeps the page from answering for long.
    GiveWay();
    if (TakeFrame(Showing::Always)) {
      GiveWay();
      ConvertFrame();
      GiveWay();
      DrawFrame();
    }
    while ((Suspend(kWaitForever, KeysRead::Later) & kNewsStart) == 0) {
    }
    started_ = true;
    if (!settings_.mute) StartSound();
  }
  PageBeginRun();
  runStartMs_ = emscripten_get_now();
  clockStartHundredths_ = settings_.clockHundredths
                              ? *settings_.clockHundredths
                              : static_cast<std::int64_t>(PageTimeOfDayHundredths());
  running_ = true;
  PageSetState(kStateRunning, 0);
  Present(Showing::Always);
}

void WebHost::EndRun(int status, const Display& display) {
  display_ = &display;
  running_ = false;
  pendingCount_ = 0;
  if (speaker_ != nullptr) speaker_->Stop();
  PageStopSound();
  Present(Showing::IfChanged);
  PageSetState(kStateEnded, status);
  PageShowEnd(status);
  while ((Suspend(kWaitForever, KeysRead::Later) & kNewsPlayAgain) == 0) {
  }
  display_ = nullptr;
}

void WebHost::GiveWay() { PageGiveWay(); }

void WebHost::RefuseSettings(const std::string& line, int status) {
  PageRefuse(line.c_str());
  PageSetState(kStateEnded, status);
}

std::string WebHost::AddressQuery() {
  std::string query(1024, '\0');
  const int length = PageQuery(query.data(), static_cast<int>(query.size()));
  query.resize(static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(query.size()))));
  return query;
}

const Frame* WebHost::Snapshot() {
  if (display_ == nullptr) return nullptr;
  display_->Render(snapshot_);
  return &snapshot_;
}

}  // namespace prismatollo

// The page's calls into the program.
extern "C" {

EMSCRIPTEN_KEEPALIVE void prismatollo_type_named(const char* name) {
  if (prismatollo::pageHost != nullptr) prismatollo::pageHost->TypeNamedKey(name);
}

// width, height, the pixels' address and the palette's (256 x 3 levels).
EMSCRIPTEN_KEEPALIVE const std::int32_t* prismatollo_snapshot() {
  namespace protocol = prismatollo::page_protocol;
  static std::int32_t fields[protocol::kSnapshotFields];
  const prismatollo::Frame* frame =
      prismatollo::pageHost != nullptr ? prismatollo::pageHost->Snapshot() : nullptr;
  if (frame == nullptr) return nullptr;
  fields[protocol::kSnapshotWidth] = frame->width;
  fields[protocol::kSnapshotHeight] = frame->height;
  fields[protocol::kSnapshotPixels] =
      static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(frame->pixels.data()));
  fields[protocol::kSnapshotPalette] =
      static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(frame->palette.data()));
  return fields;
}

}  // extern "C"
