// Screen modes, clearing, the palette, the picture handed to hosts, and
// the BIOS tables the display is built on.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/vga_tables.h"
#include "support/display_in_mode.h"

namespace prismatollo {
namespace {

using test::InMode;

// Checks the display from outside, through its public calls alone. A test brings a display into a
// mode, often by a path of several modes, changes some state, then reads it back through the
// getters, PixelAt, CellAt, the palette or a rendered Frame. Pixels hold attributes and the
// palette gives those attributes their colours, so the two are checked apart. The generation
// number links them: it must rise when the picture may have changed and stay put otherwise. The
// last two tests check the font and palette tables against fixed expected bytes.
constexpr Rgb6 kBlack{0, 0, 0};
constexpr Rgb6 kWhite{63, 63, 63};

// Takes its limits from the display, so one helper serves 640x480, 640x200 and 320x200. It
// compares attributes, not colours, so a palette change cannot affect the result.
bool AllPixels(const Display& display, std::uint8_t attribute) {
  for (int y = 0; y < display.height(); ++y) {
    for (int x = 0; x < display.width(); ++x) {
      if (display.PixelAt(x, y) != attribute) return false;
    }
  }
  return true;
}

// No mode is selected here: this is the state straight from the constructor, on which the tests
// with an empty mode path build.
TEST(DisplayModes, StartsAsDosLeavesTheScreen) {
  const Display display;
  EXPECT_EQ(display.mode(), ScreenMode::Text);
  EXPECT_TRUE(display.isTextMode());
  EXPECT_EQ(display.columns(), 80);
  EXPECT_EQ(display.rows(), 25);
  EXPECT_EQ(display.foreground(), 7);
  EXPECT_EQ(display.background(), 0);
  EXPECT_EQ(display.cursorRow(), 1);
  EXPECT_EQ(display.cursorColumn(), 1);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // ASSERT ends the test at the first wrong cell, where EXPECT could report 2000 of them.
      ASSERT_EQ(display.CellAt(row, column), (TextCell{' ', 7, 0}));
    }
  }
}

// The figures of a row depend on each other: characters are 8 pixels wide, so columns times 8
// gives the width, and rows times cellHeight gives the height. For mode 12 that is 80 * 8 = 640
// and 30 * 16 = 480.
struct ModeShapeCase {
  int mode;
  int width, height, columns, rows, cellHeight, foreground;
};

TEST(DisplayModes, EachModeHasItsShapeAndDefaults) {
  const ModeShapeCase cases[] = {
      {12, 640, 480, 80, 30, 16, 15},
      {13, 320, 200, 40, 25, 8, 15},
      {2, 640, 200, 80, 25, 8, 1},
  };
  for (const ModeShapeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    // A new display for each case, so that no default can be left over from the mode before.
    Display display;
    display.SetScreenMode(static_cast<ScreenMode>(c.mode));
    EXPECT_EQ(display.mode(), static_cast<ScreenMode>(c.mode));
    EXPECT_FALSE(display.isTextMode());
    EXPECT_EQ(display.width(), c.width);
    EXPECT_EQ(display.height(), c.height);
    EXPECT_EQ(display.columns(), c.columns);
    EXPECT_EQ(display.rows(), c.rows);
    EXPECT_EQ(display.cellHeight(), c.cellHeight);
    EXPECT_EQ(display.foreground(), c.foreground);
    EXPECT_EQ(display.cursorRow(), 1);
    EXPECT_EQ(display.cursorColumn(), 1);
    EXPECT_TRUE(AllPixels(display, 0));
  }
}

// Modes 12 and 0 load the first 16 defaults and turn entries 16 to 255 black, while mode 13 loads
// all 256.
TEST(DisplayModes, EachModeLoadsItsDefaultPalette) {
  const Palette& defaults = DefaultPalette();
  for (int mode : {12, 0}) {
    SCOPED_TRACE(mode);
    Display display;
    // Mode 13 fills all 256 entries first. Without this step the upper entries could be black
    // merely because nothing had ever loaded them.
    display.SetScreenMode(ScreenMode::Vga320x200);
    display.SetScreenMode(static_cast<ScreenMode>(mode));
    for (int entry = 0; entry < 256; ++entry) {
      // Entry 16 is black in the defaults as well, so entry 17, the first step of the grey ramp,
      // is the first to show whether the upper entries were cleared.
      EXPECT_EQ(display.palette()[entry], entry < 16 ? defaults[entry] : kBlack) << entry;
    }
  }
  const Display mode13 = InMode({13});
  EXPECT_EQ(mode13.palette(), defaults);
  const Display mode2 = InMode({2});
  EXPECT_EQ(mode2.palette()[0], kBlack);
  // Mode 2 has its own pair: its attribute 1 is full white, where the default palette has the blue
  // {0, 0, 42}.
  EXPECT_EQ(mode2.palette()[1], kWhite);
}

TEST(DisplayModes, SelectingTheModeInForceDoesNothingAtAll) {
  // The last number of a path is the mode in force. The empty path is the text mode of a new
  // display, and {13, 0} is text mode with 40 columns.
  for (const std::vector<int>& path : {std::vector<int>{12}, {13}, {2}, {}, {13, 0}}) {
    const int mode = path.empty() ? 0 : path.back();
    SCOPED_TRACE(mode);
    Display display = InMode(path);
    // From here to the render, each kind of state that a real mode change would reset is moved off
    // its default: palette, cursor, picture and colours.
    display.SetPaletteEntry(1, 0x010203);
    display.LocateCursor(3, 4);
    display.PrintText("Hi", TextEnd::SameLine);
    // Only text mode is given a background here. The graphics modes take a foreground alone and
    // have a box drawn as well, so that a cleared screen would be noticed.
    if (mode == 0) {
      display.SetColour(14, 1);
    } else {
      display.SetColour(1);
      display.FillBox({10, 10}, {20, 20}, 1);
    }
    Frame before;
    display.Render(before);
    const std::uint64_t generation = display.generation();

    display.SetScreenMode(static_cast<ScreenMode>(mode));

    Frame after;
    display.Render(after);
    EXPECT_EQ(after.pixels, before.pixels);
    EXPECT_EQ(after.palette, before.palette);
    EXPECT_EQ(display.generation(), generation);
    EXPECT_EQ(display.cursorRow(), 3);
    // Printing "Hi" from column 4 leaves the cursor at 4 + 2 = 6.
    EXPECT_EQ(display.cursorColumn(), 6);
    EXPECT_EQ(display.foreground(), mode == 0 ? 14 : 1);
    EXPECT_EQ(display.background(), mode == 0 ? 1 : 0);
  }
}

// The counterpart of the test above: as soon as the mode number differs, picture, palette, colours
// and cursor all go back to defaults.
TEST(DisplayModes, AnotherModeClearsAndRestoresTheDefaults) {
  Display display = InMode({12});
  display.SetPaletteEntry(5, 0x3F0000);
  display.SetColour(9);
  display.FillBox({0, 0}, {639, 479}, 5);
  display.LocateCursor(20, 20);

  display.SetScreenMode(ScreenMode::Vga320x200);
  EXPECT_TRUE(AllPixels(display, 0));
  EXPECT_EQ(display.palette(), DefaultPalette());
  EXPECT_EQ(display.foreground(), 15);
  EXPECT_EQ(display.cursorRow(), 1);
  EXPECT_EQ(display.cursorColumn(), 1);

  // Attribute 40 must not survive the two mode changes that follow; the foreground comes from the
  // new mode's default, 7 in text mode.
  display.SetColour(40);
  display.SetScreenMode(ScreenMode::Mono640x200);
  display.SetScreenMode(ScreenMode::Text);
  EXPECT_EQ(display.foreground(), 7);
  EXPECT_EQ(display.background(), 0);
  EXPECT_EQ(display.CellAt(1, 1), (TextCell{' ', 7, 0}));
  // Column 80 exists here because text mode was entered from mode 2. Coming straight from mode 13
  // it would have 40 columns.
  EXPECT_EQ(display.CellAt(25, 80), (TextCell{' ', 7, 0}));
}

// The mode left on entering text mode decides the width, and nothing older counts. In {13, 0, 12,
// 0} the 40 columns are forgotten because mode 12 came last, while in {13, 0, 0} the second 0
// selects the mode in force and so keeps them.
TEST(DisplayModes, TextModeTakesFortyColumnsOnlyAfterAFortyColumnMode) {
  struct Case {
    std::vector<int> path;
    int columns;
  };
  const Case cases[] = {
      {{}, 80},          {{13, 0}, 40},        {{13, 2, 0}, 80},
      {{12, 0}, 80},     {{2, 0}, 80},         {{13, 0, 12, 0}, 80},
      {{13, 0, 0}, 40},  {{13, 0, 13, 0}, 40}, {{13, 0, 2, 0}, 80},
      {{12, 13, 0}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.path));
    const Display display = InMode(c.path);
    EXPECT_TRUE(display.isTextMode());
    EXPECT_EQ(display.columns(), c.columns);
    EXPECT_EQ(display.rows(), 25);
  }
}

TEST(DisplayModes, ClearScreenInGraphicsModesSetsEveryPixelToZero) {
  for (int mode : {12, 13, 2}) {
    SCOPED_TRACE(mode);
    Display display = InMode({mode});
    display.SetPaletteEntry(1, 0x0A0B0C);
    // The box is sized for mode 12. In modes 13 and 2 its far corner lies beyond the screen, so
    // the call also relies on FillBox keeping to the visible part.
    display.FillBox({0, 0}, {639, 479}, 1);
    display.LocateCursor(5, 6);
    display.ClearScreen();
    EXPECT_TRUE(AllPixels(display, 0));
    EXPECT_EQ(display.palette()[1], (Rgb6{0x0C, 0x0B, 0x0A}));  // the palette stays
    EXPECT_EQ(display.cursorRow(), 1);
    EXPECT_EQ(display.cursorColumn(), 1);
  }
}

TEST(DisplayModes, ClearScreenInTextModeBlanksInTheColoursInForce) {
  Display display;
  // This text is written in 7 on 0, so the clear has to replace the colours of used cells as well
  // as their characters.
  display.PrintText("text", TextEnd::NewLine);
  display.SetColour(14, 1);
  display.LocateCursor(7, 9);
  display.ClearScreen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(display.CellAt(row, column), (TextCell{' ', 14, 1}));
    }
  }
  EXPECT_EQ(display.cursorRow(), 1);
  EXPECT_EQ(display.cursorColumn(), 1);
}

// A value is red + 256 * green + 65536 * blue, with red in the lowest byte. 73729 is 65536 + 32 *
// 256 + 1, which gives {1, 32, 1}. Written in hex the order therefore looks reversed: 0x010203 is
// red 3, green 2, blue 1.
TEST(DisplayPalette, ValuesCarryRedGreenAndBlueInTheirOwnBytes) {
  struct Case {
    std::int64_t value;
    Rgb6 colour;
  };
  const Case cases[] = {
      {0, {0, 0, 0}},
      {0x3F, {63, 0, 0}},
      {0x3F00, {0, 63, 0}},
      {0x3F0000, {0, 0, 63}},
      {4079166, {62, 62, 62}},
      {4144959, {63, 63, 63}},
      {73729, {1, 32, 1}},
      {4128768, {0, 0, 63}},
      {16128, {0, 63, 0}},
      {0x010203, {3, 2, 1}},
      {12 * 65536 + 12 * 256 + 1, {1, 12, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Display display = InMode({12});
    display.SetPaletteEntry(7, c.value);
    EXPECT_EQ(display.palette()[7], c.colour);
  }
}

// The highest attribute is the edge of the range: 15 in mode 12 and in text mode, 255 in mode 13,
// 1 in mode 2.
TEST(DisplayPalette, EveryAttributeOfAModeCanBeSet) {
  struct Case {
    std::vector<int> path;
    int lastAttribute;
  };
  for (const Case& c : {Case{{12}, 15}, Case{{13}, 255}, Case{{2}, 1}, Case{{}, 15}}) {
    Display display = InMode(c.path);
    display.SetPaletteEntry(c.lastAttribute, 0x212223);
    EXPECT_EQ(display.palette()[c.lastAttribute], (Rgb6{0x23, 0x22, 0x21}));
  }
}

TEST(DisplayPalette, AChangeShowsOnlyWhenTheColourChanges) {
  Display display = InMode({12});
  // The whole screen uses attribute 1, so a new colour for that entry is certain to be visible.
  display.FillBox({0, 0}, {639, 479}, 1);
  const std::uint64_t start = display.generation();
  display.SetPaletteEntry(1, 0x050607);
  const std::uint64_t changed = display.generation();
  EXPECT_GT(changed, start);
  display.SetPaletteEntry(1, 0x050607);  // the challenge does this every pass
  EXPECT_EQ(display.generation(), changed);
  EXPECT_EQ(display.PixelAt(100, 100), 1);  // pixels keep their attribute
}

// The steps share one display and run in table order, so a step may depend on those before it.
// Written text counts even when it leaves the pixels as they were: the two spaces land on row 25,
// columns 4 and 5, which the scroll has already blanked, and still raise the number.
TEST(DisplayGeneration, BumpsOnlyOnChangesThatCanShow) {
  Display display = InMode({13});
  struct Step {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*action)(Display&);
    bool shows;
  };
  const Step steps[] = {
      {"colour", [](Display& d) { d.SetColour(4); }, false},
      {"cursor", [](Display& d) { d.LocateCursor(3, 3); }, false},
      {"line end", [](Display& d) { d.PrintText("", TextEnd::NewLine); }, false},
      {"empty text", [](Display& d) { d.PrintText("", TextEnd::SameLine); }, false},
      {"zero spaces", [](Display& d) { d.PrintSpaces(0); }, false},
      {"same mode", [](Display& d) { d.SetScreenMode(ScreenMode::Vga320x200); }, false},
      {"same palette value", [](Display& d) { d.SetPaletteEntry(0, 0); }, false},
      {"text", [](Display& d) { d.PrintText("A", TextEnd::SameLine); }, true},
      {"scroll",
       [](Display& d) {
         // A line end scrolls only from the last row. The earlier "line end" step went from row 3
         // to row 4 and so changed no pixel.
         d.LocateCursor(25, 1);
         d.PrintText("", TextEnd::NewLine);
       },
       true},
      {"number", [](Display& d) { d.PrintNumber(3); }, true},
      {"spaces", [](Display& d) { d.PrintSpaces(2); }, true},
      {"line",
       [](Display& d) {
         d.DrawLine({0, 0}, {9, 9}, 3);
       },
       true},
      {"box",
       [](Display& d) {
         d.DrawBox({0, 0}, {9, 9}, 4);
       },
       true},
      {"filled box",
       [](Display& d) {
         d.FillBox({0, 0}, {9, 9}, 5);
       },
       true},
      {"circle",
       [](Display& d) {
         d.DrawCircle({50, 50}, 9, 6);
       },
       true},
      {"fill",
       [](Display& d) {
         // The seed is the centre of the circle drawn one step earlier. That pixel is not yet 6,
         // so the fill has something to change.
         d.FloodFill({50, 50}, 6);
       },
       true},
      {"palette", [](Display& d) { d.SetPaletteEntry(0, 1); }, true},
      {"clear", [](Display& d) { d.ClearScreen(); }, true},
      {"mode", [](Display& d) { d.SetScreenMode(ScreenMode::Vga640x480); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Read anew for each step, so that the rise caused by one step is not credited to the next.
    const std::uint64_t before = display.generation();
    step.action(display);
    // Only a rise is required, not a rise by one, so an action may bump the number more than once.
    EXPECT_EQ(display.generation() > before, step.shows);
  }
}

// Text is rendered with 16-row glyphs: 25 * 16 = 400 lines, with 80 * 8 = 640 or 40 * 8 = 320
// pixels in each.
TEST(DisplayRender, GivesEachModeItsSize) {
  struct Case {
    std::vector<int> path;
    int width, height;
  };
  const Case cases[] = {
      {{12}, 640, 480}, {{13}, 320, 200}, {{2}, 640, 200}, {{}, 640, 400}, {{13, 0}, 320, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.path));
    const Display display = InMode(c.path);
    Frame frame;
    display.Render(frame);
    EXPECT_EQ(frame.mode, display.mode());
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    EXPECT_EQ(frame.pixels.size(), static_cast<std::size_t>(c.width) * c.height);
    EXPECT_EQ(frame.palette, display.palette());
  }
}

TEST(DisplayRender, CopiesThePixelsOfGraphicsModes) {
  Display display = InMode({13});
  // The diagonal runs from the first pixel to the last, so a frame shifted by a row or a column
  // would not match.
  display.DrawLine({0, 0}, {319, 199}, 200);
  // Set after drawing: the frame's pixels still hold the number 200, and only its palette carries
  // the new colour.
  display.SetPaletteEntry(200, 0x3F0000);
  Frame frame;
  display.Render(frame);
  for (int y = 0; y < 200; ++y) {
    // Rows follow each other without padding, so pixel (x, y) is at y * 320 + x.
    for (int x = 0; x < 320; ++x) ASSERT_EQ(frame.pixels[y * 320 + x], display.PixelAt(x, y));
  }
  EXPECT_EQ(frame.palette[200], (Rgb6{0, 0, 63}));
}

TEST(DisplayRender, DrawsTextCellsInTheTallFontWithTheirColours) {
  Display display;
  // Ink 30 is 16 + 14 and is drawn as 14; paper 12 is 8 + 4 and is drawn as 4.
  display.SetColour(30, 12);  // yellow blinking on red: blink and bright paper not shown
  display.PrintText("A", TextEnd::SameLine);
  display.SetColour(1, 9);
  display.PrintText("\xDB", TextEnd::SameLine);
  Frame frame;
  display.Render(frame);
  const auto pixel = [&](int x, int y) { return frame.pixels[y * frame.width + x]; };
  const std::uint8_t* glyphA = &vga::kFont8x16['A' * 16];
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The highest bit of a glyph byte is the leftmost pixel, hence the shift of 0x80 to the
      // right by x.
      const bool lit = (glyphA[y] & (0x80 >> x)) != 0;
      ASSERT_EQ(pixel(x, y), lit ? 14 : 4) << x << "," << y;
      ASSERT_EQ(pixel(8 + x, y), 1);   // the solid block
      ASSERT_EQ(pixel(16 + x, y), 0);  // a blank cell, 7 on 0
    }
  }
  EXPECT_EQ(pixel(639, 399), 0);
}

TEST(DisplayRender, AllocatesNothingOnceTheFrameHasGrown) {
  Display display = InMode({13});
  Frame frame;
  // Rendering starts in the smallest mode on purpose. If the buffer were sized for 320x200 only,
  // the change to mode 12 below would have to move it.
  display.Render(frame);
  const std::uint8_t* buffer = frame.pixels.data();
  EXPECT_GE(frame.pixels.capacity(), static_cast<std::size_t>(kMaxWidth) * kMaxHeight);
  for (int mode : {12, 0, 2, 13, 12}) {
    display.SetScreenMode(static_cast<ScreenMode>(mode));
    display.Render(frame);
    // An unchanged address shows that the vector did not reallocate, since a larger block would
    // normally lie elsewhere.
    EXPECT_EQ(frame.pixels.data(), buffer);
  }
}

TEST(VgaTables, FontsHoldTheBlankTheSmileyAndTheSolidBlock) {
  const std::array<std::uint8_t, 8> smiley8{0x7e, 0x81, 0xa5, 0x81, 0xbd, 0x99, 0x81, 0x7e};
  const std::array<std::uint8_t, 16> smiley16{0x00, 0x00, 0x7e, 0x81, 0xa5, 0x81, 0x81, 0xbd,
                                              0x99, 0x81, 0x81, 0x7e, 0x00, 0x00, 0x00, 0x00};
  for (int y = 0; y < 8; ++y) {
    // A glyph takes as many bytes as it has rows, so row y of a character is at character * 8 + y
    // here and at character * 16 + y in the tall font.
    EXPECT_EQ(vga::kFont8x8[0 * 8 + y], 0x00);
    EXPECT_EQ(vga::kFont8x8[1 * 8 + y], smiley8[y]);
    EXPECT_EQ(vga::kFont8x8[0xDB * 8 + y], 0xFF);
  }
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(vga::kFont8x16[0 * 16 + y], 0x00);
    EXPECT_EQ(vga::kFont8x16[1 * 16 + y], smiley16[y]);
    EXPECT_EQ(vga::kFont8x16[0xDB * 16 + y], 0xFF);
  }
  // A letter is a letter: the space is blank, 'A' is not.
  EXPECT_TRUE(std::all_of(&vga::kFont8x16[' ' * 16], &vga::kFont8x16[' ' * 16 + 16],
                          [](std::uint8_t row) { return row == 0; }));
  EXPECT_FALSE(std::all_of(&vga::kFont8x8['A' * 8], &vga::kFont8x8['A' * 8 + 8],
                           [](std::uint8_t row) { return row == 0; }));
}

TEST(VgaTables, DefaultPaletteIsTheVgaOne) {
  const Palette& palette = DefaultPalette();
  for (std::size_t i = 0; i < vga::kDefaultPalette.size(); ++i) {
    // Colour components have six bits, so 63 is full strength.
    ASSERT_LE(vga::kDefaultPalette[i], 63) << i;
  }
  for (int entry = 0; entry < 256; ++entry) {
    // The table is flat, with red, green and blue in turn: entry 5 takes bytes 15, 16 and 17.
    EXPECT_EQ(palette[entry],
              (Rgb6{vga::kDefaultPalette[entry * 3], vga::kDefaultPalette[entry * 3 + 1],
                    vga::kDefaultPalette[entry * 3 + 2]}));
  }
  // The sixteen colours of the EGA, then the grey ramp.
  EXPECT_EQ(palette[0], kBlack);
  EXPECT_EQ(palette[1], (Rgb6{0, 0, 42}));
  EXPECT_EQ(palette[4], (Rgb6{42, 0, 0}));
  // Entry 6 breaks the pattern of its neighbours: its green is halved to 21, which makes brown
  // instead of dark yellow.
  EXPECT_EQ(palette[6], (Rgb6{42, 21, 0}));
  EXPECT_EQ(palette[7], (Rgb6{42, 42, 42}));
  EXPECT_EQ(palette[8], (Rgb6{21, 21, 21}));
  EXPECT_EQ(palette[15], kWhite);
  EXPECT_EQ(palette[16], kBlack);
  EXPECT_EQ(palette[31], kWhite);
  // Starts at 17 because each grey is compared with the one before it, and entry 16 is the black
  // that begins the ramp.
  for (int entry = 17; entry <= 31; ++entry) {
    EXPECT_EQ(palette[entry].red, palette[entry].green);
    EXPECT_EQ(palette[entry].red, palette[entry].blue);
    EXPECT_GT(palette[entry].red, palette[entry - 1].red);
  }
}

}  // namespace
}  // namespace prismatollo
