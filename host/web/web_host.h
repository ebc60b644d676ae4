// A host in a browser tab: the canvas of the page shows the picture, the
// page's keys and on-screen keys type, Web Audio sounds the speaker. The
// program suspends at the waiting points (the build's ASYNCIFY), so the
// tab never freezes and a screen waiting for a key costs nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/picture_argb.h"
#include "host/common/picture_scaler.h"
#include "host/common/speaker_synth.h"
#include "host/web/address_settings.h"
#include "platform/display.h"
#include "platform/host.h"

namespace prismatollo {

class WebHost : public Host {
 public:
  explicit WebHost(const AddressSettings& settings);
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  std::int64_t NowUs() override;
  std::int64_t TimeOfDayHundredths() override;
  void PumpInput(KeyBuffer& keys) override;
  void WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) override;
  void Idle(const Display& display, KeyBuffer& keys) override;
  void PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) override;
  void Shutdown(const Display& display) override;

  // Before a run: shows `display` and, on the first run, the start
  // overlay until a key or a tap, which also lets sound start.
  void BeginRun(const Display& display);
  // After a run: the page says the program has ended (with `status` when
  // it is not 0), hands over what was printed, and returns on "Play again".
  void EndRun(int status, const Display& display);

  // Lets the browser paint and answer input before the program goes on
  // (in a task of its own), so no piece of its start holds the page long.
  static void GiveWay();
  // The page's address had a bad setting: the page shows `line` only and
  // reports the run ended with `status`.
  static void RefuseSettings(const std::string& line, int status);
  // The address's query ("?clock=..."), as the page was opened.
  static std::string AddressQuery();

  // For the page: a key from the page (an on-screen key), by its key
  // script name; the screen as --screenshot would write it now.
  void TypeNamedKey(std::string_view name);
  const Frame* Snapshot();

 private:
  static int OnKeyDown(int eventType, const void* event, void* self);
  void Typed(KeyString key);
  // Whether the program, while suspended, waits for a key (PollKey found
  // none) or for time to pass (the keys it is given wait until later).
  enum class KeysRead { Now, Later };
  // Shows what changed (or everything after the page's size changed),
  // then suspends until `timeoutMs` has passed (forever when negative) or
  // the page has news: a key, a tap, a new size, start, play again.
  int Suspend(double timeoutMs, KeysRead keysRead);
  enum class Showing { IfChanged, Always };
  void Present(Showing showing);
  // Present's three steps: the screen's text to the reader and its picture
  // rendered, saying whether there is a picture to draw (false: unchanged,
  // or no room); its pixels as canvas bytes; and those on the canvas.
  bool TakeFrame(Showing showing);
  void ConvertFrame();
  void DrawFrame();
  void StartSound();

  AddressSettings settings_;
  const Display* display_ = nullptr;  // of the run under way
  bool running_ = false;
  bool started_ = false;
  double runStartMs_ = 0.0;
  std::int64_t clockStartHundredths_ = 0;
  // Keys typed since the program last looked, oldest first.
  std::array<KeyString, 64> pending_{};
  std::size_t pendingHead_ = 0;
  std::size_t pendingCount_ = 0;
  // The picture: the frame, its palette as canvas bytes, its pixels so.
  Frame frame_;
  Frame snapshot_;
  ArgbPalette canvasPalette_{};
  std::unique_ptr<std::uint32_t[]> canvasPixels_;
  std::size_t canvasPixelRoom_ = 0;
  ScalePlan plan_;  // of the frame taken
  std::uint64_t shownGeneration_ = 0;
  PixelSize shownOutput_;
  std::string shownText_;  // the screen's text as the page's reader has it
  KeysRead shownKeysRead_ = KeysRead::Later;
  // The speaker, when there is sound.
  std::unique_ptr<SpeakerSynth> speaker_;
  std::vector<float> samples_;
};

}  // namespace prismatollo
