#include "host/terminal/terminal_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "host/common/option_table.h"
#include "host/common/run_clock.h"
#include "host/common/sdl_speaker.h"
#include "host/common/signals.h"
#include "host/common/wall_clock.h"
#include "host/terminal/terminal_frames.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_probe.h"
#include "host/terminal/terminal_session.h"
#include "platform/runtime.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

// The longest sleep while nothing changes: a stop signal is seen within it.
constexpr std::int64_t kIdleBlockUs = 50'000;
// An ESC with nothing after it for this long is the ESC key, not the
// start of a sequence.
constexpr std::int64_t kEscapeWaitUs = 50'000;
constexpr int kInterruptStatus = StatusForSignal(SIGINT);  // Ctrl+C ends the run as SIGINT does
constexpr std::size_t kReadChunk = 512;

// Whether the host plays sound where a device opens (--mute says no).
enum class Sound { On, Off };

// The seam in a terminal: the virtual PC's clock, keys and speaker, with
// the picture sent as frames.
class TerminalHost final : public ProgramHost {
 public:
  explicit TerminalHost(Sound sound) : sound_(sound) {}
  ~TerminalHost() override { session_.Leave(); }

  bool Open(std::string& error);

  std::int64_t NowUs() override { return clock_.ElapsedUs(); }
  std::int64_t TimeOfDayHundredths() override { return LocalTimeOfDayHundredths(); }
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
  void CheckSignals();
  bool ReadInput();  // false when nothing came
  void TakeKeys(KeyBuffer& keys);
  // Sleeps up to `durationUs`, waking early for input or room to write.
  void Block(std::int64_t durationUs);

  Sound sound_;
  RunClock clock_;
  TerminalSession session_;
  std::unique_ptr<TerminalFrames> frames_;
  SdlSpeaker audio_;
  TerminalKeyDecoder decoder_;
  std::int64_t escapeSinceUs_ = -1;  // when a lone ESC began to wait, or -1
};

// "--host headless or --host window": where the game runs without a terminal.
std::string OtherHosts() {
  return HostChoice(HostKind::Headless) + " or " + HostChoice(HostKind::Window);
}

bool TerminalHost::Open(std::string& error) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    error = HostChoice(HostKind::Terminal) +
            " needs a terminal on standard input and output; use " + OtherHosts();
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
    error = "this terminal cannot show the game (TERM is dumb or unset); use " + OtherHosts();
    return false;
  }
  if (!session_.Enter(error)) return false;
  InstallResizeSignal();
  const TerminalSize size = ReadTerminalSize(session_.outputFd());
  const PictureProtocol protocol =
      ChooseProtocol(session_.inputFd(), session_.outputFd(), size, decoder_);
  frames_ = std::make_unique<TerminalFrames>(DetectColourDepth(std::getenv("COLORTERM"), term),
                                             protocol, session_.outputFd(), clock_);
  frames_->Reset(size);
  if (sound_ == Sound::On) {
    std::string audioError;
    if (!audio_.Open(kFullVolume, audioError)) {
      // Held back with standard error until the terminal is given back.
      std::fprintf(stderr, "prismatollo: no audio device (%s); the game plays silent\n",
                   audioError.c_str());
    }
  }
  return true;
}

void TerminalHost::CheckSignals() {
  EndRunOnStopSignal();
  if (TakeResize()) frames_->Reset(ReadTerminalSize(session_.outputFd()));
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

void TerminalHost::Block(std::int64_t durationUs) {
  if (durationUs <= 0) return;
  pollfd fds[2] = {{session_.inputFd(), POLLIN, 0}, {session_.outputFd(), POLLOUT, 0}};
  const nfds_t count = frames_->writing() ? 2 : 1;
  const int timeoutMs = static_cast<int>((durationUs + kMicrosecondsPerMillisecond - 1) /
                                         kMicrosecondsPerMillisecond);
  if (poll(fds, count, timeoutMs) > 0 && count == 2 && (fds[1].revents & POLLOUT) != 0) {
    frames_->WritePending();
  }
}

void TerminalHost::WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) {
  for (;;) {
    PumpInput(keys);
    frames_->PresentIfDue(display, untilUs);
    const std::int64_t nowUs = NowUs();
    if (nowUs >= untilUs) return;
    std::int64_t wakeUs = std::min(untilUs, frames_->NextPresentTime(display, nowUs, untilUs));
    if (escapeSinceUs_ >= 0) wakeUs = std::min(wakeUs, escapeSinceUs_ + kEscapeWaitUs);
    Block(std::min(wakeUs - nowUs, kIdleBlockUs));
  }
}

void TerminalHost::Idle(const Display& display, KeyBuffer& keys) {
  PumpInput(keys);
  if (!keys.empty()) return;
  frames_->PresentIfDue(display, kNoTime);
  const std::int64_t nowUs = NowUs();
  const std::int64_t dueUs = frames_->NextPresentTime(display, nowUs, kNoTime);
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
      WaitUntil(NowUs() + frames_->periodUs(), display, keys);
      waiting = waiting.subspan(audio_.Queue(waiting));
    }
  }
  WaitUntil(endUs, display, keys);
}

void TerminalHost::Shutdown(const Display& display) {
  audio_.Stop();
  // The last picture, whole, before the terminal is given back.
  const std::int64_t untilUs = NowUs() + frames_->periodUs();
  while (frames_->writing() && NowUs() < untilUs) Block(untilUs - NowUs());
  if (!frames_->writing() && frames_->FrameWaiting(display)) frames_->Present(display);
}

}  // namespace

HostOpening OpenTerminal(const Options& options, RunOutputs& outputs) {
  (void)outputs;
  auto host = std::make_unique<TerminalHost>(options.mute ? Sound::Off : Sound::On);
  std::string error;
  if (!host->Open(error)) return {nullptr, error};
  return {std::move(host), {}};
}

}  // namespace prismatollo
