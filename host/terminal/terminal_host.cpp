#include "host/terminal/terminal_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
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

constexpr int kInterruptStatus = StatusForSignal(SIGINT);  // Ctrl+C ends the run as SIGINT does
constexpr std::size_t kReadChunk = 512;
// While a key is awaited, the sound device is given back this long after
// the last music has sounded, so that its thread no longer wakes the process.
constexpr std::int64_t kSpeakerRestAfterUs = kMicrosecondsPerSecond;

// Whether the host plays sound where a device opens (--mute says no).
enum class Sound { On, Off };

// The seam in a terminal: the virtual PC's clock, keys and speaker, with
// the picture sent as frames. Every wait sleeps in one poll of the keys,
// the stop signals, the session's own signals and, while a frame is being
// written, room on the terminal; with nothing due it sleeps without end.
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
  // Ctrl+Z or SIGTSTP: the terminal goes back to the shell until continued.
  void StopUntilContinued();
  bool ReadInput();  // false when nothing came
  void TakeKeys(KeyBuffer& keys);
  // Sleeps up to `durationUs` (kNoTime: until something happens), waking
  // early for input, a signal or room to write.
  void Block(std::int64_t durationUs);
  // Sleeps until `wakeUs` at most, or what the keys' ESC waits for first.
  void BlockUntil(std::int64_t wakeUs);
  // The sound device goes to rest once quiet for a while; when it should.
  std::int64_t RestSpeaker(std::int64_t nowUs);

  Sound sound_;
  RunClock clock_;
  TerminalSession session_;
  std::unique_ptr<TerminalFrames> frames_;
  SdlSpeaker audio_;
  bool speakerResting_ = false;
  std::int64_t speakerQuietFromUs_ = 0;
  TerminalKeyDecoder decoder_;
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
  const TerminalSize size = ReadTerminalSize(session_.outputFd());
  // A stop signal while waiting in the background: nothing more is asked
  // of the terminal, and the first wait ends the run.
  // A 256-colour terminal whose COLORTERM says nothing (OpenSSH does not
  // pass it on) is asked whether it has 24-bit colour. The 16-colour ones
  // are not: the Linux console takes ESC P for a palette change.
  const char* colorterm = std::getenv("COLORTERM");
  const ColourDepth named = DetectTerminalColours(colorterm, term);
  const ColourQuestion question =
      named == ColourDepth::Colours256 && (colorterm == nullptr || *colorterm == '\0')
          ? ColourQuestion::Ask
          : ColourQuestion::DoNotAsk;
  const TerminalShows shows =
      PendingStopSignal() != 0 ? TerminalShows{} : AskTerminal(session_, size, question, decoder_);
  frames_ = std::make_unique<TerminalFrames>(shows.trueColour ? ColourDepth::TrueColour : named,
                                             shows.protocol, LocaleCharacterSet(),
                                             shows.sixelBottom, session_, clock_);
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
  const TerminalEvents events = session_.TakeEvents();
  if (events.stopAsked) StopUntilContinued();
  if (events.resized || events.continued) frames_->Reset(ReadTerminalSize(session_.outputFd()));
}

void TerminalHost::StopUntilContinued() {
  const std::int64_t stoppedAtUs = clock_.ElapsedUs();
  session_.StopAndContinue();
  // The game's time stands still while the process is stopped.
  clock_.LeaveOut(clock_.ElapsedUs() - stoppedAtUs);
  frames_->DropPending();
  session_.TakeEvents();  // the continue itself is news no more
  EndRunOnStopSignal();
  frames_->Reset(ReadTerminalSize(session_.outputFd()));  // the whole screen again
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
  decoder_.Feed(std::string_view(chunk, static_cast<std::size_t>(got)), NowUs());
  return true;
}

void TerminalHost::TakeKeys(KeyBuffer& keys) {
  TerminalKey key;
  while (decoder_.NextAt(key, NowUs())) {
    if (key.kind == TerminalKey::Kind::Interrupt) throw ProgramEnd{kInterruptStatus};
    if (key.key == KeyString::Character(kStopKey)) {
      StopUntilContinued();  // what Ctrl+Z means to a shell
      continue;
    }
    keys.Push(key.key);  // a full buffer drops it, as the BIOS does
  }
}

void TerminalHost::PumpInput(KeyBuffer& keys) {
  CheckSignals();
  while (ReadInput()) {
  }
  TakeKeys(keys);
}

void TerminalHost::Block(std::int64_t durationUs) {
  if (durationUs <= 0) return;
  pollfd fds[4] = {{session_.inputFd(), POLLIN, 0},
                   {StopSignalWakeFd(), POLLIN, 0},
                   {session_.eventFd(), POLLIN, 0},
                   {session_.outputFd(), POLLOUT, 0}};
  const nfds_t count = frames_->writing() ? 4 : 3;
  const int timeoutMs =
      durationUs == kNoTime
          ? -1
          : static_cast<int>(std::min<std::int64_t>(
                (durationUs + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond,
                std::numeric_limits<int>::max()));
  if (poll(fds, count, timeoutMs) > 0 && count == 4 && (fds[3].revents & POLLOUT) != 0) {
    frames_->WritePending();
  }
}

void TerminalHost::BlockUntil(std::int64_t wakeUs) {
  wakeUs = std::min(wakeUs, decoder_.EscapeDeadlineUs());
  Block(wakeUs == kNoTime ? kNoTime : wakeUs - NowUs());
}

void TerminalHost::WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) {
  for (;;) {
    PumpInput(keys);
    frames_->PresentIfDue(display, untilUs);
    const std::int64_t nowUs = NowUs();
    if (nowUs >= untilUs) return;
    BlockUntil(std::min(untilUs, frames_->NextPresentTime(display, nowUs, untilUs)));
  }
}

void TerminalHost::Idle(const Display& display, KeyBuffer& keys) {
  PumpInput(keys);
  if (!keys.empty()) return;
  frames_->PresentIfDue(display, kNoTime);
  const std::int64_t nowUs = NowUs();
  BlockUntil(std::min(frames_->NextPresentTime(display, nowUs, kNoTime), RestSpeaker(nowUs)));
  PumpInput(keys);
}

std::int64_t TerminalHost::RestSpeaker(std::int64_t nowUs) {
  if (!audio_.open()) return kNoTime;
  if (nowUs < speakerQuietFromUs_) return speakerQuietFromUs_;
  audio_.Close();
  speakerResting_ = true;
  return kNoTime;
}

void TerminalHost::PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) {
  if (speakerResting_) {
    speakerResting_ = false;
    std::string audioError;
    audio_.Open(kFullVolume, audioError);  // no device now: silent, in time all the same
  }
  const std::int64_t totalUs = TotalDurationUs(tones);
  const std::int64_t startUs = NowUs();
  // Silent or not, the music takes the same time.
  const std::int64_t endUs = startUs + totalUs + audio_.latencyUs();
  speakerQuietFromUs_ = endUs + kSpeakerRestAfterUs;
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
  // The last picture, whole, before the terminal is given back; not when
  // a stop signal ends the run.
  const std::int64_t untilUs = NowUs() + frames_->periodUs();
  while (frames_->writing() && PendingStopSignal() == 0 && NowUs() < untilUs) {
    Block(untilUs - NowUs());
  }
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
