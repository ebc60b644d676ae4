#include "host/terminal/terminal_host.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>

#include "host/common/signals.h"
#include "host/common/wall_clock.h"
#include "host/terminal/terminal_audio.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_screen.h"
#include "host/terminal/terminal_session.h"
#include "platform/runtime.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

constexpr std::int64_t kFramePeriodUs = kMicrosecondsPerSecond / 30;  // at most 30 frames a second
// The longest sleep while nothing changes: a stop signal is seen within it.
constexpr std::int64_t kIdleBlockUs = 50'000;
// An ESC with nothing after it for this long is the ESC key, not the
// start of a sequence.
constexpr std::int64_t kEscapeWaitUs = 50'000;
// How long the terminal may take to say what it is at the start.
constexpr std::int64_t kProbeWaitUs = 300'000;
constexpr std::int64_t kPresentMarginUs = 500;
constexpr int kStaleFrames = 3;
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::max();
constexpr int kInterruptStatus = StatusForSignal(SIGINT);  // Ctrl+C ends the run as SIGINT does
constexpr int kTerminalLostStatus = 1;
constexpr std::size_t kReadChunk = 512;

bool EnvironmentIs(const char* name, std::string_view value) {
  const char* set = std::getenv(name);
  return set != nullptr && value == set;
}

// "ESC [ ? 1 ; 2 ; 4 c": the primary device attributes; 4 is sixels.
bool AttributesHaveSixels(std::string_view reply) {
  std::size_t at = 0;
  while (at < reply.size()) {
    std::size_t end = reply.find_first_of(";c", at);
    if (end == std::string_view::npos) end = reply.size();
    if (reply.substr(at, end - at) == "4") return true;
    at = end + 1;
  }
  return false;
}

class TerminalHost final : public ProgramHost {
 public:
  explicit TerminalHost(const TerminalOptions& options) : options_(options) {}
  ~TerminalHost() override { session_.Leave(); }

  bool Open(std::string& error);

  std::int64_t NowUs() override;
  std::int64_t TimeOfDayHundredths() override;
  void PumpInput(KeyBuffer& keys) override;
  void WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) override;
  void Idle(const Display& display, KeyBuffer& keys) override;
  void PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) override;
  void Shutdown(const Display& display) override;
  void Finish(RunOutputs& outputs) override {
    (void)outputs;
    session_.Leave();
  }

 private:
  PictureProtocol ChooseProtocol(const TerminalSize& size);
  TerminalSize ReadSize() const;
  void CheckSignals();
  bool ReadInput();  // false when nothing came
  void TakeKeys(KeyBuffer& keys);
  std::int64_t NextPresentTime(const Display& display, std::int64_t nowUs,
                               std::int64_t deadlineUs) const;
  void PresentIfDue(const Display& display, std::int64_t deadlineUs);
  void Present(const Display& display);
  void WritePending();
  [[noreturn]] void TerminalLost(int error);
  // Sleeps up to `durationUs`, waking early for input or room to write.
  void Block(std::int64_t durationUs);

  TerminalOptions options_;
  TerminalSession session_;
  std::unique_ptr<TerminalScreen> screen_;
  TerminalAudio audio_;
  TerminalKeyDecoder decoder_;
  std::chrono::steady_clock::time_point start_;
  std::int64_t escapeSinceUs_ = -1;  // when a lone ESC began to wait, or -1
  std::string frame_;                // scratch for one frame's bytes
  std::string pending_;              // the part of the last frame not yet written
  std::uint64_t shownGeneration_ = 0;
  bool needsRedraw_ = true;
  std::int64_t nextPresentUs_ = 0;
  std::int64_t lastPresentUs_ = 0;
  std::int64_t presentCostUs_ = 0;
};

bool TerminalHost::Open(std::string& error) {
  start_ = std::chrono::steady_clock::now();
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    error =
        "--host terminal needs a terminal on standard input and output; use --host "
        "headless or --host window";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
    error =
        "this terminal cannot show the game (TERM is dumb or unset); use --host headless "
        "or --host window";
    return false;
  }
  if (!session_.Enter(error)) return false;
  InstallResizeSignal();
  const TerminalSize size = ReadSize();
  screen_ = std::make_unique<TerminalScreen>(DetectColourDepth(std::getenv("COLORTERM"), term),
                                             ChooseProtocol(size));
  screen_->Reset(size);
  if (!options_.mute) {
    std::string audioError;
    if (!audio_.Open(audioError)) {
      // Held back with standard error until the terminal is given back.
      std::fprintf(stderr, "prismatollo: no audio device (%s); the game plays silent\n",
                   audioError.c_str());
    }
  }
  return true;
}

PictureProtocol TerminalHost::ChooseProtocol(const TerminalSize& size) {
  // Ask the terminal what it can do; a key typed meanwhile is kept.
  const std::string_view query = "\x1B[c";
  if (write(session_.outputFd(), query.data(), query.size()) < 0) return PictureProtocol::Symbols;
  std::string reply;
  const std::int64_t untilUs = NowUs() + kProbeWaitUs;
  std::string seen;
  for (;;) {
    const std::size_t begin = seen.find("\x1B[?");
    const std::size_t end = begin == std::string::npos ? begin : seen.find('c', begin);
    if (end != std::string::npos) {
      reply = seen.substr(begin + 3, end - begin - 3);
      seen.erase(begin, end + 1 - begin);
      break;
    }
    const std::int64_t leftUs = untilUs - NowUs();
    if (leftUs <= 0) break;
    pollfd input{session_.inputFd(), POLLIN, 0};
    if (poll(&input, 1, static_cast<int>(leftUs / kMicrosecondsPerMillisecond) + 1) <= 0) {
      if (errno == EINTR) continue;
      break;
    }
    char chunk[kReadChunk];
    const ssize_t got = read(session_.inputFd(), chunk, sizeof chunk);
    if (got <= 0) break;
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  decoder_.Feed(seen);
  const bool pixelsKnown = size.cellWidthPx > 0 && size.cellHeightPx > 0;
  if (!pixelsKnown || std::getenv("TMUX") != nullptr) return PictureProtocol::Symbols;
  if (EnvironmentIs("TERM", "xterm-kitty") || std::getenv("KITTY_WINDOW_ID") != nullptr) {
    return PictureProtocol::Kitty;
  }
  if (EnvironmentIs("TERM_PROGRAM", "iTerm.app") || EnvironmentIs("LC_TERMINAL", "iTerm2")) {
    return PictureProtocol::Iterm2;
  }
  if (AttributesHaveSixels(reply)) return PictureProtocol::Sixels;
  return PictureProtocol::Symbols;
}

TerminalSize TerminalHost::ReadSize() const {
  winsize window{};
  TerminalSize size;
  if (ioctl(session_.outputFd(), TIOCGWINSZ, &window) != 0 &&
      ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0) {
    return size;
  }
  return SizeFromWindow(window.ws_col, window.ws_row, window.ws_xpixel, window.ws_ypixel);
}

std::int64_t TerminalHost::NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

std::int64_t TerminalHost::TimeOfDayHundredths() {
  return LocalTimeOfDayHundredths();
}

void TerminalHost::CheckSignals() {
  EndRunOnStopSignal();
  if (TakeResize()) {
    const TerminalSize size = ReadSize();
    screen_->Reset(size);
    needsRedraw_ = true;
  }
}

[[noreturn]] void TerminalHost::TerminalLost(int error) {
  std::fprintf(stderr, "prismatollo: the terminal is gone (%s)\n", std::strerror(error));
  throw ProgramEnd{kTerminalLostStatus};
}

bool TerminalHost::ReadInput() {
  pollfd input{session_.inputFd(), POLLIN, 0};
  if (poll(&input, 1, 0) <= 0 || (input.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
  char chunk[kReadChunk];
  const ssize_t got = read(session_.inputFd(), chunk, sizeof chunk);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (got <= 0) {
    // The terminal closed: as if it had hung up.
    CheckSignals();
    throw ProgramEnd{StatusForSignal(SIGHUP)};
  }
  decoder_.Feed(std::string_view(chunk, static_cast<std::size_t>(got)));
  return true;
}

void TerminalHost::TakeKeys(KeyBuffer& keys) {
  const std::int64_t nowUs = NowUs();
  if (decoder_.escapeWaiting() && escapeSinceUs_ < 0) escapeSinceUs_ = nowUs;
  const bool waitOver = escapeSinceUs_ >= 0 && nowUs - escapeSinceUs_ >= kEscapeWaitUs;
  TerminalKey key;
  while (decoder_.Next(key, waitOver)) {
    if (key.kind == TerminalKey::Kind::Interrupt) throw ProgramEnd{kInterruptStatus};
    keys.Push(key.key);  // a full buffer drops it, as the BIOS does
  }
  escapeSinceUs_ = decoder_.escapeWaiting() ? (waitOver ? -1 : escapeSinceUs_) : -1;
  if (decoder_.escapeWaiting() && escapeSinceUs_ < 0) escapeSinceUs_ = nowUs;
}

void TerminalHost::PumpInput(KeyBuffer& keys) {
  CheckSignals();
  while (ReadInput()) {
  }
  TakeKeys(keys);
}

std::int64_t TerminalHost::NextPresentTime(const Display& display, std::int64_t nowUs,
                                           std::int64_t deadlineUs) const {
  if (!pending_.empty()) return kNoTime;  // the link is busy: this frame is dropped
  if (!needsRedraw_ && display.generation() == shownGeneration_) return kNoTime;
  const std::int64_t due = std::max(nextPresentUs_, nowUs);
  const bool stale = nowUs - lastPresentUs_ >= kStaleFrames * kFramePeriodUs;
  if (!stale && deadlineUs != kNoTime && deadlineUs - due < presentCostUs_ + kPresentMarginUs) {
    return kNoTime;  // no room before the deadline: the next wait shows it
  }
  return due;
}

void TerminalHost::PresentIfDue(const Display& display, std::int64_t deadlineUs) {
  const std::int64_t nowUs = NowUs();
  const std::int64_t due = NextPresentTime(display, nowUs, deadlineUs);
  if (due != kNoTime && nowUs >= due) Present(display);
}

void TerminalHost::Present(const Display& display) {
  const std::int64_t beginUs = NowUs();
  frame_.clear();
  screen_->Update(display, frame_);
  shownGeneration_ = display.generation();
  needsRedraw_ = false;
  if (!frame_.empty()) {
    pending_.swap(frame_);
    WritePending();
  }
  const std::int64_t endUs = NowUs();
  presentCostUs_ = std::max(endUs - beginUs, presentCostUs_ - presentCostUs_ / 16);
  lastPresentUs_ = beginUs;
  nextPresentUs_ = beginUs + kFramePeriodUs;
}

void TerminalHost::WritePending() {
  if (pending_.empty()) return;
  // One write for the frame; what a slow link cannot take now goes when it
  // can, and no new frame is made meanwhile.
  const ssize_t written = write(session_.outputFd(), pending_.data(), pending_.size());
  if (written < 0) {
    if (errno == EAGAIN || errno == EINTR) return;
    TerminalLost(errno);
  }
  pending_.erase(0, static_cast<std::size_t>(written));
}

void TerminalHost::Block(std::int64_t durationUs) {
  if (durationUs <= 0) return;
  pollfd fds[2] = {{session_.inputFd(), POLLIN, 0}, {session_.outputFd(), POLLOUT, 0}};
  const nfds_t count = pending_.empty() ? 1 : 2;
  const int timeoutMs = static_cast<int>((durationUs + kMicrosecondsPerMillisecond - 1) /
                                         kMicrosecondsPerMillisecond);
  if (poll(fds, count, timeoutMs) > 0 && count == 2 && (fds[1].revents & POLLOUT) != 0) {
    WritePending();
  }
}

void TerminalHost::WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) {
  for (;;) {
    PumpInput(keys);
    PresentIfDue(display, untilUs);
    const std::int64_t nowUs = NowUs();
    if (nowUs >= untilUs) return;
    std::int64_t wakeUs = std::min(untilUs, NextPresentTime(display, nowUs, untilUs));
    if (escapeSinceUs_ >= 0) wakeUs = std::min(wakeUs, escapeSinceUs_ + kEscapeWaitUs);
    Block(std::min(wakeUs - nowUs, kIdleBlockUs));
  }
}

void TerminalHost::Idle(const Display& display, KeyBuffer& keys) {
  PumpInput(keys);
  if (!keys.empty()) return;
  PresentIfDue(display, kNoTime);
  const std::int64_t nowUs = NowUs();
  const std::int64_t dueUs = NextPresentTime(display, nowUs, kNoTime);
  std::int64_t waitUs = dueUs == kNoTime ? kIdleBlockUs : dueUs - nowUs;
  if (escapeSinceUs_ >= 0) waitUs = std::min(waitUs, escapeSinceUs_ + kEscapeWaitUs - nowUs);
  Block(std::min(waitUs, kIdleBlockUs));
  PumpInput(keys);
}

void TerminalHost::PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) {
  const std::int64_t totalUs = TotalDurationUs(tones);
  const std::int64_t startUs = NowUs();
  // Silent or not, the music takes the same time.
  const std::int64_t endUs = startUs + totalUs + audio_.latencyUs();
  if (audio_.open()) {
    std::span<const Tone> waiting = tones;
    waiting = waiting.subspan(audio_.Queue(waiting));
    while (!waiting.empty()) {
      WaitUntil(NowUs() + kFramePeriodUs, display, keys);
      waiting = waiting.subspan(audio_.Queue(waiting));
    }
  }
  WaitUntil(endUs, display, keys);
}

void TerminalHost::Shutdown(const Display& display) {
  audio_.Stop();
  // The last picture, whole, before the terminal is given back.
  const std::int64_t untilUs = NowUs() + kFramePeriodUs;
  while (!pending_.empty() && NowUs() < untilUs) Block(untilUs - NowUs());
  if (pending_.empty() && (needsRedraw_ || display.generation() != shownGeneration_)) {
    Present(display);
  }
}

}  // namespace

std::unique_ptr<ProgramHost> OpenTerminalHost(const TerminalOptions& options, std::string& error) {
  auto host = std::make_unique<TerminalHost>(options);
  if (!host->Open(error)) return nullptr;
  return host;
}

HostOpening OpenTerminal(const Options& options, RunOutputs& outputs) {
  (void)outputs;
  TerminalOptions terminalOptions;
  terminalOptions.mute = options.mute;
  std::string error;
  HostOpening opening{OpenTerminalHost(terminalOptions, error), {}};
  if (opening.host == nullptr) opening.reason = error;
  return opening;
}

}  // namespace prismatollo
