// What a terminal should show for a screen, taken from the same screen run
// on the headless host and composed as the terminal host composes it.
#pragma once

#include <string>
#include <vector>

#include "host/terminal/terminal_colour.h"
#include "host/terminal/terminal_screen.h"
#include "platform/display.h"
#include "terminal/tmux_pane.h"

namespace prismatollo::test {

// The cells the terminal host sends for `display` to a terminal of this size.
std::vector<TerminalCell> ExpectedCells(const Display& display, int columns, int rows);
// The same through a picture protocol, for a terminal of `size`.
std::vector<TerminalCell> ExpectedCells(const Display& display, TerminalSize size,
                                        PictureProtocol protocol);

// Empty when the pane shows `expected` (characters, backgrounds, and the
// foreground of every cell that is not a blank), in colours of `depth`;
// else the first difference.
std::string Difference(const std::vector<std::vector<PaneCell>>& pane,
                       const std::vector<TerminalCell>& expected, int columns, int rows,
                       ColourDepth depth = ColourDepth::TrueColour);

// The pane's colour for a 24-bit colour, as the depth sends it.
PaneColour AsSent(Rgb8 colour, bool background, ColourDepth depth);

// The challenge's bar labels "B", "R" and "G" are on the screen: its
// background and disc have their colours by then.
bool ChallengeLabelsShown(TmuxPane& pane);

// The game as a shell command: the built program on the terminal host,
// with `arguments`, in the environment `environment` ("NAME=value ...").
std::string GameCommand(const std::string& arguments,
                        const std::string& environment = "COLORTERM=truecolor");

}  // namespace prismatollo::test
