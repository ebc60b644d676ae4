#include "host/terminal/terminal_probe.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/common/run_clock.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

// How long the terminal may take to say what it is at the start.
constexpr std::int64_t kProbeWaitUs = 300'000;
constexpr std::size_t kReadChunk = 512;
// Whether alternate scroll is on (DECRQM), then the device attributes,
// which every terminal answers, so their answer ends the wait.
constexpr std::string_view kAttributesQuery = "\x1B[?1007$p\x1B[c";
constexpr int kAlternateScrollMode = 1007;
constexpr std::string_view kAlternateScrollOff = "\x1B[?1007l";
constexpr int kModeSet = 1;
constexpr int kModeUnknown = 0;
constexpr std::string_view kAttributesReplyStart = "\x1B[?";
constexpr char kAttributesReplyEnd = 'c';

// The device attributes the terminal answers with ("1;2;4"), "" when it
// says nothing in time, none when it cannot be asked; the state of
// alternate scroll goes to `alternateScroll`, and whatever else came
// meanwhile is fed to `typed`.
std::optional<std::string> AskAttributes(TerminalSession& session, int& alternateScroll,
                                         TerminalKeyDecoder& typed) {
  alternateScroll = kModeUnknown;
  if (!session.WriteAll(kAttributesQuery, kProbeWaitUs)) return std::nullopt;
  const int inputFd = session.inputFd();
  const RunClock clock;
  std::string reply;
  std::string seen;
  for (;;) {
    const std::size_t begin = seen.find(kAttributesReplyStart);
    const std::size_t end =
        begin == std::string::npos ? begin : seen.find(kAttributesReplyEnd, begin);
    if (end != std::string::npos) {
      const std::size_t first = begin + kAttributesReplyStart.size();
      reply = seen.substr(first, end - first);
      seen.erase(begin, end + 1 - begin);
      alternateScroll = ReportedModeState(seen, kAlternateScrollMode);
      break;
    }
    const std::int64_t leftUs = kProbeWaitUs - clock.ElapsedUs();
    if (leftUs <= 0) break;
    pollfd input{inputFd, POLLIN, 0};
    if (poll(&input, 1, static_cast<int>(leftUs / kMicrosecondsPerMillisecond) + 1) <= 0) {
      if (errno == EINTR) continue;
      break;
    }
    char chunk[kReadChunk];
    const ssize_t got = read(inputFd, chunk, sizeof chunk);
    if (got <= 0) break;
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  // Only the attributes' answer is cut out: any other bytes are fed on,
  // and an answer to the mode query decodes as no key.
  typed.Feed(seen);
  return reply;
}

}  // namespace

TerminalSize ReadTerminalSize(int fd) {
  winsize window{};
  if (ioctl(fd, TIOCGWINSZ, &window) != 0 && ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0) {
    return TerminalSize{};
  }
  return SizeFromWindow(window.ws_col, window.ws_row, window.ws_xpixel, window.ws_ypixel);
}

bool EnvironmentIs(const char* name, std::string_view value) {
  const char* set = std::getenv(name);
  return set != nullptr && value == set;
}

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

int ReportedModeState(std::string_view seen, int mode) {
  const std::string start = "\x1B[?" + std::to_string(mode) + ";";
  const std::size_t at = seen.find(start);
  if (at == std::string_view::npos) return kModeUnknown;
  const std::size_t value = at + start.size();
  if (value + 2 >= seen.size() || seen.substr(value + 1, 2) != "$y") return kModeUnknown;
  const char state = seen[value];
  return state >= '0' && state <= '4' ? state - '0' : kModeUnknown;
}

PictureProtocol ChooseProtocol(TerminalSession& session, const TerminalSize& size,
                               TerminalKeyDecoder& typed) {
  // Ask the terminal what it can do; a key typed meanwhile is kept.
  int alternateScroll = kModeUnknown;
  const std::optional<std::string> reply = AskAttributes(session, alternateScroll, typed);
  if (!reply) return PictureProtocol::Symbols;
  // A wheel turn is no arrow key. Alternate scroll that was on is turned on
  // again when the terminal is given back; where the terminal did not say,
  // it is turned off all the same (harmless where it does not exist).
  if (alternateScroll == kModeSet) session.NoteAlternateScrollWasOn();
  if (alternateScroll == kModeSet || alternateScroll == kModeUnknown) {
    session.WriteAll(kAlternateScrollOff, kProbeWaitUs);
  }
  const bool pixelsKnown = size.cellWidthPx > 0 && size.cellHeightPx > 0;
  if (!pixelsKnown || std::getenv("TMUX") != nullptr) return PictureProtocol::Symbols;
  if (EnvironmentIs("TERM", "xterm-kitty") || std::getenv("KITTY_WINDOW_ID") != nullptr) {
    return PictureProtocol::Kitty;
  }
  if (EnvironmentIs("TERM_PROGRAM", "iTerm.app") || EnvironmentIs("LC_TERMINAL", "iTerm2")) {
    return PictureProtocol::Iterm2;
  }
  if (AttributesHaveSixels(*reply)) return PictureProtocol::Sixels;
  return PictureProtocol::Symbols;
}

}  // namespace prismatollo
