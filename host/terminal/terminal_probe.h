// What the terminal the game was started in can show, found out at the
// start: its size, and the picture protocol it takes, from what it answers
// and from the environment it set.
#pragma once

#include <string_view>

#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_screen.h"

namespace prismatollo {

// The size of the terminal on `fd` (or on standard output): all 0 when
// neither says.
TerminalSize ReadTerminalSize(int fd);

// Whether the environment variable `name` is set to exactly `value`.
bool EnvironmentIs(const char* name, std::string_view value);

// Whether a reply to the primary device attributes query ("1;2;4" of
// "ESC [ ? 1 ; 2 ; 4 c") lists 4, sixel graphics.
bool AttributesHaveSixels(std::string_view reply);

// Asks the terminal on `inputFd`/`outputFd` for its device attributes and
// picks the picture protocol for a terminal of `size`: block symbols
// unless the cell's pixel size is known and the terminal (not inside tmux)
// shows a protocol of its own. Keys typed while the answer is awaited are
// kept in `typed`.
PictureProtocol ChooseProtocol(int inputFd, int outputFd, const TerminalSize& size,
                               TerminalKeyDecoder& typed);

}  // namespace prismatollo
