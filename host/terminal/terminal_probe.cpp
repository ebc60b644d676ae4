#include "host/terminal/terminal_probe.h"

#include <langinfo.h>
#include <locale.h>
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
// Whether alternate scroll is on (DECRQM; not asked of the Linux console,
// which has no such mode and would show the query's last letter), then the
// device attributes, which every terminal answers, so their answer ends
// the wait.
constexpr std::string_view kAlternateScrollQuery = "\x1B[?1007$p";
// The terminal's name and version (XTVERSION), answered as a device
// control string ">|XTerm(379)" by the terminals that know the question.
constexpr std::string_view kVersionQuery = "\x1B[>0q";
constexpr std::string_view kVersionAnswerStart = ">|";
constexpr std::string_view kAttributesQuery = "\x1B[c";
// Before them, where the environment does not say whether the terminal has
// 24-bit colour (as over SSH): a 24-bit background set and asked back
// (DECRQSS for SGR), and the terminal's RGB capability (XTGETTCAP "RGB").
constexpr std::string_view kTrueColourQuery =
    "\x1B[48;2;1;2;3m\x1BP$qm\x1B\\\x1B[0m\x1BP+q524742\x1B\\";
constexpr std::string_view kDeviceStringStart = "\x1BP";
constexpr std::string_view kStringTerminator = "\x1B\\";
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
// Whether a device control string the terminal answered says it has 24-bit
// colour: the background asked back as set ("48;2;1;2;3", "48:2::1:2:3"),
// or the RGB capability found ("1+r524742").
bool SaysTrueColour(std::string_view answer) {
  if (answer.starts_with("1$r")) {
    for (std::string_view colour : {"48;2;1;2;3m", "48:2::1:2:3m", "48:2:1:2:3m"}) {
      if (answer.find(colour) != std::string_view::npos) return true;
    }
  }
  return answer.starts_with("1+r524742");
}

// What the terminal's device control strings told.
struct DeviceStrings {
  bool trueColour = false;
  SixelBottomRow sixelBottom = SixelBottomRow::Drawn;
};

// Cuts the device control strings out of `seen` (they are no keys), and
// says what they tell.
DeviceStrings TakeDeviceStrings(std::string& seen) {
  DeviceStrings told;
  for (std::size_t begin = seen.find(kDeviceStringStart); begin != std::string::npos;
       begin = seen.find(kDeviceStringStart, begin)) {
    const std::size_t end = seen.find(kStringTerminator, begin);
    if (end == std::string::npos) break;
    const std::size_t first = begin + kDeviceStringStart.size();
    const std::string_view answer = std::string_view(seen).substr(first, end - first);
    told.trueColour = told.trueColour || SaysTrueColour(answer);
    if (answer.starts_with(kVersionAnswerStart)) told.sixelBottom = SixelBottomRowOf(answer);
    seen.erase(begin, end + kStringTerminator.size() - begin);
  }
  return told;
}

std::optional<std::string> AskAttributes(TerminalSession& session, ColourQuestion question,
                                         int& alternateScroll, DeviceStrings& told,
                                         TerminalKeyDecoder& typed) {
  alternateScroll = kModeUnknown;
  told = DeviceStrings{};
  std::string query(question == ColourQuestion::Ask ? kTrueColourQuery : "");
  if (!EnvironmentIs("TERM", "linux")) {
    query += kVersionQuery;
    query += kAlternateScrollQuery;
  }
  query += kAttributesQuery;
  if (!session.WriteAll(query, kProbeWaitUs)) return std::nullopt;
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
      told = TakeDeviceStrings(seen);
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

// The picture protocol, with what the terminal's device control strings
// told in `told`.
PictureProtocol AskProtocol(TerminalSession& session, const TerminalSize& size,
                            ColourQuestion question, DeviceStrings& told,
                            TerminalKeyDecoder& typed);

}  // namespace

CharacterSet LocaleCharacterSet() {
  // The locale the environment names for characters, without making it
  // the program's own.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return CharacterSet::DecGraphics;
  const std::string_view codeset = nl_langinfo_l(CODESET, locale);
  const CharacterSet set = codeset == "UTF-8" ? CharacterSet::Unicode : CharacterSet::DecGraphics;
  freelocale(locale);
  return set;
}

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

SixelBottomRow SixelBottomRowOf(std::string_view versionAnswer) {
  return versionAnswer.starts_with(">|XTerm(") ? SixelBottomRow::ScrollsUp : SixelBottomRow::Drawn;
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
  return AskTerminal(session, size, ColourQuestion::DoNotAsk, typed).protocol;
}

TerminalShows AskTerminal(TerminalSession& session, const TerminalSize& size,
                          ColourQuestion question, TerminalKeyDecoder& typed) {
  TerminalShows shows;
  DeviceStrings told;
  shows.protocol = AskProtocol(session, size, question, told, typed);
  shows.trueColour = told.trueColour;
  shows.sixelBottom = told.sixelBottom;
  return shows;
}

namespace {

PictureProtocol AskProtocol(TerminalSession& session, const TerminalSize& size,
                            ColourQuestion question, DeviceStrings& told,
                            TerminalKeyDecoder& typed) {
  // Ask the terminal what it can do; a key typed meanwhile is kept.
  int alternateScroll = kModeUnknown;
  const std::optional<std::string> reply =
      AskAttributes(session, question, alternateScroll, told, typed);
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

}  // namespace

}  // namespace prismatollo
