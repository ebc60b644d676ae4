// What the terminal the game was started in can show, found out at the
// start: its size, and the picture protocol it takes, from what it answers
// and from the environment it set.
#pragma once

#include <string_view>

#include "host/terminal/cp437.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_screen.h"
#include "host/terminal/terminal_session.h"

namespace prismatollo {

// The size of the terminal on `fd` (or on standard output): all 0 when
// neither says.
TerminalSize ReadTerminalSize(int fd);

// Whether the environment variable `name` is set to exactly `value`.
bool EnvironmentIs(const char* name, std::string_view value);

// Whether a reply to the primary device attributes query ("1;2;4" of
// "ESC [ ? 1 ; 2 ; 4 c") lists 4, sixel graphics.
bool AttributesHaveSixels(std::string_view reply);

// Asks the terminal of `session` for its device attributes and picks the
// picture protocol for a terminal of `size`: block symbols unless the
// cell's pixel size is known and the terminal (not inside tmux) shows a
// protocol of its own. Keys typed while the answer is awaited are kept in
// `typed`. It also asks whether alternate scroll (a wheel turn sent as
// arrow keys) is on, and turns it off for the session.
PictureProtocol ChooseProtocol(TerminalSession& session, const TerminalSize& size,
                               TerminalKeyDecoder& typed);

// Whether to ask the terminal if it has 24-bit colour.
enum class ColourQuestion { Ask, DoNotAsk };

struct TerminalShows {
  PictureProtocol protocol = PictureProtocol::Symbols;
  bool trueColour = false;  // the terminal said it has 24-bit colour
  // ScrollsUp where the terminal named itself xterm (XTVERSION).
  SixelBottomRow sixelBottom = SixelBottomRow::Drawn;
};

// What the terminal's answer to XTVERSION (">|XTerm(379)", from ESC P ... ESC \)
// tells of its sixels down to the bottom row.
SixelBottomRow SixelBottomRowOf(std::string_view versionAnswer);

// ChooseProtocol's questions, and with `question` Ask also whether the
// terminal has 24-bit colour, all answered within the same bounded wait;
// the terminal is also asked its name and version (XTVERSION, not of the
// Linux console, which has no such question).
TerminalShows AskTerminal(TerminalSession& session, const TerminalSize& size,
                          ColourQuestion question, TerminalKeyDecoder& typed);

// What the locale the environment names lets the terminal show: Unicode
// when its characters are UTF-8, else ASCII with DEC line drawing.
CharacterSet LocaleCharacterSet();

// The state of a DEC private mode in a reply to DECRQM ("ESC [ ? 1007 ; 1
// $ y" says 1007 is set) among the bytes `seen`: 1 set, 2 reset, 0 not
// recognised (also when the terminal did not answer).
int ReportedModeState(std::string_view seen, int mode);

}  // namespace prismatollo
