#include "screens/presentation/intro_sequence.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/pc.h"

namespace prismatollo {

namespace {

constexpr ScreenMode kGraphicsMode = ScreenMode::Vga640x480;
constexpr ScreenMode kJokeMode = ScreenMode::Vga320x200;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kFirstAttribute = 1;
constexpr int kLastAttribute = 15;
constexpr int kGreyStep = 4;
constexpr int kPassStep = 3;
constexpr int kFixedLevel = 1;
constexpr int kJokeAttribute = 8;
constexpr int kBrightWhite = 15;

constexpr long kRectangleDelay = 50;
constexpr long kFrameHoldDelay = 9000;
constexpr long kJokeLeadDelay = 500;
constexpr long kJokeHoldDelay = 10000;
constexpr long kWellDelay = 3300;

struct PlacedText {
  int row;
  int column;
  std::string_view text;
  TextEnd end;
};

// The title block, rewritten in each step of the fade.
constexpr std::array<PlacedText, 6> kTitle = {{
    {13, 31, "PRISMATOLLO ver 1.0", TextEnd::NewLine},
    {15, 37, "Made by", TextEnd::NewLine},
    {16, 33, "Talen Ostervand", TextEnd::NewLine},
    {17, 39, "and", TextEnd::NewLine},
    {18, 34, "Quil Vorlake", TextEnd::NewLine},
    {28, 54, "(c) 1994 The Glimso Co.", TextEnd::SameLine},  // the makers' notice
}};

constexpr std::array<PlacedText, 3> kFirstJoke = {{
    {15, 20, "Yes, this is another Glimso program!!!", TextEnd::NewLine},
    {16, 25, "<<NOT GLIMSO AS IN IDIOTIC....", TextEnd::NewLine},
    {17, 12, "THE NAME OF THE COMPANY IS --THE GLIMSO COMPANY-- !!!>>", TextEnd::NewLine},
}};

// One colour pass: its notes, the level it counts up from and which
// components take that level (the others stay at level 1).
struct ColourPass {
  std::string_view music;
  int start;
  bool red;
  bool green;
  bool blue;
};

constexpr std::array<ColourPass, 6> kColourPasses = {{
    {"MF<<L8C", 9, false, true, true},  // cyan
    {"L16C", 9, true, true, false},     // yellow
    {"L8D", 8, true, false, false},     // red
    {"L16E", 10, true, false, true},    // magenta
    {"L8F", 13, false, false, true},    // blue
    {"P10", 8, false, true, false},     // green
}};

constexpr std::string_view kLastNote = "L4O0F";

void Write(Display& display, const PlacedText& line) {
  display.LocateCursor(line.row, line.column);
  display.PrintText(line.text, line.end);
}

// The grey frame, the title fading in with it, then the frame's inner
// rectangles in the same colours from the brightest back.
void DrawGreyFrame(Pc& pc) {
  Display& display = pc.display();
  display.SetScreenMode(kGraphicsMode);
  // The edges carry on from the first set of rectangles into the second.
  int inset = 0;
  int bottom = kScreenHeight;  // the first box lies one pixel outside; it is clipped
  int right = kScreenWidth;
  int grey = 0;
  for (int i = kFirstAttribute; i <= kLastAttribute; ++i) {
    grey += kGreyStep;
    display.SetPaletteEntry(i, PaletteValue(grey, grey, grey));
    display.DrawBox({inset, inset}, {right, bottom}, i);
    display.SetColour(i);
    for (const PlacedText& line : kTitle) Write(display, line);
    ++inset;
    --bottom;
    pc.Delay(kRectangleDelay);
    --right;
  }
  pc.Delay(kFrameHoldDelay);
  for (int i = kLastAttribute; i >= kFirstAttribute; --i) {
    display.DrawBox({inset, inset}, {right, bottom}, i);
    ++inset;
    --bottom;
    --right;
    pc.Delay(kRectangleDelay);
  }
}

// Six colour ramps, each after its notes have sounded, then the last note.
void PlayColourPasses(Pc& pc) {
  for (const ColourPass& pass : kColourPasses) {
    pc.PlayMusic(pass.music);
    int level = pass.start;
    for (int i = kFirstAttribute; i <= kLastAttribute; ++i) {
      level += kPassStep;
      pc.display().SetPaletteEntry(
          i, PaletteValue(pass.red ? level : kFixedLevel, pass.green ? level : kFixedLevel,
                          pass.blue ? level : kFixedLevel));
    }
  }
  pc.PlayMusic(kLastNote);
}

// The first joke, in the green that the last pass left in entry 8.
void ShowFirstJoke(Pc& pc) {
  Display& display = pc.display();
  display.ClearScreen();
  display.SetColour(kJokeAttribute);
  pc.Delay(kJokeLeadDelay);
  for (const PlacedText& line : kFirstJoke) Write(display, line);
  pc.Delay(kJokeHoldDelay);
}

// The second joke, in mode 13's own white.
void ShowSecondJoke(Pc& pc) {
  Display& display = pc.display();
  display.ClearScreen();
  display.SetColour(kBrightWhite);
  display.SetScreenMode(kJokeMode);
  Write(display, {11, 15, "WELL...", TextEnd::NewLine});
  pc.Delay(kWellDelay);
  Write(display, {12, 8, "IT'S GOOD ENOUGH FOR", TextEnd::NewLine});
  Write(display, {13, 8, "A DUMB INTRO ANYWAY!", TextEnd::NewLine});
  Write(display, {15, 5, "Oh yeh, this is version 1.0.", TextEnd::NewLine});
  Write(display, {16, 3, "Just in case you were wondering.", TextEnd::NewLine});
  pc.Delay(kJokeHoldDelay);
}

}  // namespace

Screen IntroSequence(Pc& pc) {
  DrawGreyFrame(pc);
  PlayColourPasses(pc);
  ShowFirstJoke(pc);
  ShowSecondJoke(pc);
  return Screen::MainMenu;
}

}  // namespace prismatollo
