// The display as terminal cells, and the bytes that bring a terminal up to
// date: replayed on a small model of a terminal, they must give exactly
// the cells composed, frame after frame.
#include "host/terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/cp437.h"
#include "platform/display.h"

namespace prismatollo {
namespace {

// What a 24-bit colour terminal does with the bytes the screen sends: cursor
// moves, SGR colours, clears and UTF-8 characters.
class TerminalModel {
 public:
  TerminalModel(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

  void Apply(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      if (bytes[at] == '\x1b') {
        ASSERT_LT(at + 1, bytes.size());
        ASSERT_EQ(bytes[at + 1], '[');
        std::size_t end = at + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        ASSERT_LT(end, bytes.size());
        Control(bytes.substr(at + 2, end - at - 2), bytes[end]);
        at = end + 1;
        continue;
      }
      const auto lead = static_cast<unsigned char>(bytes[at]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      ASSERT_GE(row_, 0);
      ASSERT_LT(row_, rows_);
      ASSERT_LT(column_, columns_) << "no wrapping at the last column";
      TerminalCell& cell = cells_[static_cast<std::size_t>(row_ * columns_ + column_)];
      cell = TerminalCell{};
      std::copy_n(bytes.data() + at, length, cell.text.data());
      cell.length = static_cast<std::uint8_t>(length);
      cell.plain = plain_;
      cell.foreground = foreground_;
      cell.background = background_;
      ++column_;
      at += length;
    }
  }

  // The cell as the composed one would look: same character and colours
  // (a blank's foreground does not show).
  bool Shows(const TerminalCell& expected, int row, int column) const {
    const TerminalCell& cell = cells_[static_cast<std::size_t>(row * columns_ + column)];
    if (std::string_view(cell.text.data(), cell.length) !=
        std::string_view(expected.text.data(), expected.length)) {
      return false;
    }
    if (cell.plain != expected.plain) return false;
    if (expected.plain) return true;
    return cell.background == expected.background &&
           (expected.blank || cell.foreground == expected.foreground);
  }

 private:
  std::vector<int> Numbers(std::string_view parameters) {
    std::vector<int> numbers{0};
    for (char c : parameters) {
      if (c == ';') {
        numbers.push_back(0);
      } else if (c >= '0' && c <= '9') {
        numbers.back() = numbers.back() * 10 + (c - '0');
      }
    }
    return numbers;
  }

  void Control(std::string_view parameters, char final) {
    const std::vector<int> n = Numbers(parameters);
    if (final == 'H') {
      row_ = n[0] - 1;
      column_ = n.size() > 1 ? n[1] - 1 : 0;
    } else if (final == 'C') {
      column_ += std::max(n[0], 1);
    } else if (final == 'X') {
      // Erases in the colours in force; the cursor stays.
      for (int i = 0; i < std::max(n[0], 1) && column_ + i < columns_; ++i) {
        TerminalCell& cell = cells_[static_cast<std::size_t>(row_ * columns_ + column_ + i)];
        cell = TerminalCell{};
        cell.plain = plain_;
        cell.foreground = foreground_;
        cell.background = background_;
      }
    } else if (final == 'J') {
      for (TerminalCell& cell : cells_) cell = TerminalCell{};
    } else if (final == 'm') {
      for (std::size_t i = 0; i < n.size(); ++i) {
        if (n[i] == 0) {
          plain_ = true;
        } else if ((n[i] == 38 || n[i] == 48) && i + 4 < n.size() + 0 && n[i + 1] == 2) {
          const Rgb8 colour{static_cast<std::uint8_t>(n[i + 2]),
                            static_cast<std::uint8_t>(n[i + 3]),
                            static_cast<std::uint8_t>(n[i + 4])};
          (n[i] == 38 ? foreground_ : background_) = colour;
          plain_ = false;
          i += 4;
        } else {
          ADD_FAILURE() << "unexpected SGR " << n[i];
        }
      }
    } else {
      ADD_FAILURE() << "unexpected control " << final;
    }
  }

  int columns_;
  int rows_;
  std::vector<TerminalCell> cells_;
  int row_ = 0;
  int column_ = 0;
  bool plain_ = true;
  Rgb8 foreground_;
  Rgb8 background_;
};

class TerminalScreenTest : public testing::Test {
 protected:
  void Start(int columns, int rows, int cellWidthPx = 0, int cellHeightPx = 0) {
    size_ = {columns, rows, cellWidthPx, cellHeightPx};
    model_ = std::make_unique<TerminalModel>(columns, rows);
    screen_.Reset(size_);
  }

  // One frame: the bytes it sent, after checking that the model terminal
  // now shows every composed cell.
  std::string Frame() {
    std::string out;
    screen_.Update(display_, out);
    model_->Apply(out);
    const std::vector<TerminalCell>& cells = screen_.cells();
    for (int row = 0; row < size_.rows; ++row) {
      for (int column = 0; column < size_.columns; ++column) {
        const TerminalCell& cell = cells[static_cast<std::size_t>(row * size_.columns + column)];
        EXPECT_TRUE(model_->Shows(cell, row, column)) << "row " << row << ", column " << column;
      }
    }
    return out;
  }

  // A copy: the screen gives its cells as a fresh list each time.
  TerminalCell Cell(int row, int column) const {
    return screen_.cells()[static_cast<std::size_t>(row * size_.columns + column)];
  }

  // The characters of `length` cells from (row, column), 0-based.
  std::string Text(int row, int column, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i) {
      const TerminalCell cell = Cell(row, column + i);
      text.append(cell.text.data(), cell.length);
    }
    return text;
  }

  Rgb8 PaletteColour(int attribute) const {
    return ToRgb8(display_.palette()[static_cast<std::size_t>(attribute)]);
  }

  Display display_;
  TerminalScreen screen_{ColourDepth::TrueColour, PictureProtocol::Symbols};
  TerminalSize size_;
  std::unique_ptr<TerminalModel> model_;
};

TEST_F(TerminalScreenTest, TextModeIsCellForCellInItsPaletteColours) {
  Start(80, 30);
  display_.SetScreenMode(ScreenMode::Text);
  display_.SetColour(14, 1);
  display_.LocateCursor(3, 31);
  display_.PrintText("Credits \xB1\xC4", TextEnd::SameLine);
  Frame();
  // 25 rows centred on 30: two rows above.
  EXPECT_EQ(Text(4, 30, 10), "Credits \u2592\u2500");
  EXPECT_EQ(Cell(4, 30).foreground, PaletteColour(14));
  EXPECT_EQ(Cell(4, 30).background, PaletteColour(1));
  EXPECT_EQ(Cell(4, 29).background, PaletteColour(0));
  EXPECT_TRUE(Cell(0, 0).plain);  // outside the picture: the terminal's own colours
}

TEST_F(TerminalScreenTest, GraphicsTextIsTerminalTextOverThePicture) {
  Start(80, 30);
  display_.SetScreenMode(ScreenMode::Vga640x480);
  display_.FillBox({0, 0}, {639, 479}, 1);
  display_.SetPaletteEntry(1, PaletteValue(20, 30, 40));
  display_.SetColour(14);
  display_.LocateCursor(25, 10);
  display_.PrintText("Red is too high", TextEnd::SameLine);
  Frame();
  EXPECT_EQ(Text(24, 9, 15), "Red is too high");
  EXPECT_EQ(Cell(24, 9).foreground, PaletteColour(14));
  EXPECT_EQ(Cell(24, 9).background, PaletteColour(0));  // the opaque text cell
  // The background shows its exact palette colour around the text.
  EXPECT_EQ(Cell(10, 40).background, (Rgb8{81, 121, 162}));
  EXPECT_EQ(Cell(24, 8).background, (Rgb8{81, 121, 162}));
}

TEST_F(TerminalScreenTest, AnUnchangedScreenSendsNothingAndALevelStepLittle) {
  Start(80, 30);
  display_.SetScreenMode(ScreenMode::Vga640x480);
  display_.FillBox({0, 0}, {639, 479}, 1);
  display_.DrawCircle({320, 200}, 100, 5);
  display_.FloodFill({320, 200}, 5);
  display_.SetPaletteEntry(5, PaletteValue(10, 50, 20));
  display_.LocateCursor(28, 2);
  display_.PrintText(" 31 ", TextEnd::SameLine);
  EXPECT_GT(Frame().size(), 1000u);
  EXPECT_EQ(Frame(), "");
  display_.SetPaletteEntry(5, PaletteValue(10, 50, 20));  // the same value again
  EXPECT_EQ(Frame(), "");
  // One level step of the background: only its cells change.
  display_.SetPaletteEntry(1, PaletteValue(1, 0, 0));
  display_.LocateCursor(28, 2);
  display_.PrintText(" 32 ", TextEnd::SameLine);
  const std::string step = Frame();
  EXPECT_GT(step.size(), 0u);
  EXPECT_LT(step.size(), 2048u);
  RecordProperty("levelStepBytes", static_cast<int>(step.size()));
  EXPECT_EQ(Text(27, 1, 4), " 32 ");
  EXPECT_EQ(Cell(2, 2).background, PaletteColour(1));
  EXPECT_EQ(Cell(12, 40).background, PaletteColour(5));  // inside the disc
}

TEST_F(TerminalScreenTest, FortyColumnTextTakesTwoCellsAndItsLinesRunOn) {
  const auto draw = [this] {
    display_.SetScreenMode(ScreenMode::Vga320x200);
    display_.SetColour(36);
    display_.LocateCursor(2, 15);
    display_.PrintText("\xDA\xC4\xBF", TextEnd::SameLine);
    display_.LocateCursor(3, 15);
    display_.PrintText("\xB3M\xB3", TextEnd::SameLine);
  };
  // One terminal row a text row: text rows 2 and 3 of 25, centred on 30
  // terminal rows, land on rows 3 and 4, one under the other as on the
  // display.
  Start(80, 30);
  draw();
  Frame();
  EXPECT_EQ(Text(3, 28, 6), "\u250C\u2500\u2500\u2500\u2510 ");
  EXPECT_EQ(Text(4, 28, 6), "\u2502 M \u2502 ");
  EXPECT_EQ(Cell(4, 30).foreground, PaletteColour(36));
  // Square cells: two terminal rows a text row (rows 3 and 5 of 50), and
  // the lines run on through the row between.
  Start(80, 50, 10, 10);
  draw();
  Frame();
  EXPECT_EQ(Text(3, 28, 6), "\u250C\u2500\u2500\u2500\u2510 ");
  EXPECT_EQ(Text(4, 28, 6), "\u2502   \u2502 ");
  EXPECT_EQ(Text(5, 28, 6), "\u2502 M \u2502 ");
  EXPECT_EQ(Cell(5, 30).foreground, PaletteColour(36));
}

TEST_F(TerminalScreenTest, DrawingOverTextMakesItPictureAgain) {
  Start(80, 30);
  display_.SetScreenMode(ScreenMode::Vga640x480);
  display_.LocateCursor(5, 5);
  display_.PrintText("AB", TextEnd::SameLine);
  Frame();
  EXPECT_EQ(Text(4, 4, 2), "AB");
  display_.FillBox({32, 64}, {39, 79}, 4);  // the cell of the A
  Frame();
  EXPECT_NE(Text(4, 4, 1), "A");
  EXPECT_EQ(Cell(4, 4).background, PaletteColour(4));
  EXPECT_EQ(Text(4, 5, 1), "B");
}

TEST_F(TerminalScreenTest, ATooSmallTerminalGetsOneCentredLineThenThePictureBack) {
  Start(60, 20);
  display_.SetScreenMode(ScreenMode::Vga640x480);
  display_.LocateCursor(1, 1);
  display_.PrintText("Hello", TextEnd::SameLine);
  Frame();
  const std::string line = "Please make the terminal at least 80 x 30 (it is 60 x 20)";
  EXPECT_EQ(Text(9, (60 - static_cast<int>(line.size())) / 2, static_cast<int>(line.size())), line);
  Start(80, 30);
  Frame();
  EXPECT_EQ(Text(0, 0, 5), "Hello");
}

TEST_F(TerminalScreenTest, ANewSizeStartsFromAClearTerminal) {
  Start(80, 30);
  display_.SetScreenMode(ScreenMode::Vga640x480);
  Frame();
  EXPECT_EQ(Frame(), "");
  screen_.Reset({100, 40});
  size_ = {100, 40};
  model_ = std::make_unique<TerminalModel>(100, 40);
  const std::string out = Frame();
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[2J"));
}

TEST(TerminalScreenPixels, APixelProtocolSendsThePictureOnceAndTheTextOverIt) {
  const struct {
    PictureProtocol protocol;
    std::string_view start;
  } cases[] = {{PictureProtocol::Sixels, "\x1bP"},
               {PictureProtocol::Kitty, "\x1b_Ga=d,d=A\x1b\\\x1b_Ga=T,z=-1,"},
               {PictureProtocol::Iterm2, "\x1b]1337;File="}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.protocol));
    TerminalScreen screen(ColourDepth::TrueColour, c.protocol);
    screen.Reset({80, 30, 9, 18});
    Display display;
    display.SetScreenMode(ScreenMode::Vga640x480);
    display.FillBox({0, 0}, {639, 479}, 1);
    display.LocateCursor(5, 5);
    display.PrintText("Hi", TextEnd::SameLine);
    std::string out;
    screen.Update(display, out);
    const std::size_t image = out.find(c.start);
    ASSERT_NE(image, std::string::npos);
    // The text comes after the picture, as characters.
    EXPECT_NE(out.find("Hi", image), std::string::npos);
    // Nothing changed: nothing sent; only the text changed: no picture.
    std::string again;
    screen.Update(display, again);
    EXPECT_EQ(again, "");
    display.LocateCursor(5, 5);
    display.PrintText("Ho", TextEnd::SameLine);
    screen.Update(display, again);
    EXPECT_EQ(again.find(c.start), std::string::npos);
    EXPECT_NE(again.find('o'), std::string::npos);
  }
}

// Where a terminal leaves the sixel images of some bytes, in pixel rows of
// the screen: each image's top and height once everything after it has
// scrolled it. A terminal that scrolls for a band beginning below its
// bottom row's top pixel (SixelBottomRow::ScrollsUp) scrolls every image
// up a row then, one that does not (Drawn) never does; a reverse index on
// the top row scrolls everything down a row. `scrolls` counts the rows
// scrolled up and down.
struct PlacedImage {
  int topPx = 0;
  int heightPx = 0;
};

std::vector<PlacedImage> PlaceSixels(std::string_view bytes, int rows, int cellHeightPx,
                                     SixelBottomRow bottom, int& scrolls) {
  std::vector<PlacedImage> images;
  scrolls = 0;
  int row = 0;
  const auto scroll = [&](int by) {
    for (PlacedImage& image : images) image.topPx -= by * cellHeightPx;
    ++scrolls;
  };
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes.substr(at, 2) == "\x1b[") {
      std::size_t end = at + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
      if (end < bytes.size() && bytes[end] == 'H') row = std::max(std::atoi(&bytes[at + 2]), 1) - 1;
      at = end;
    } else if (bytes.substr(at, 2) == "\x1bM") {
      if (row == 0) scroll(-1);
      row = std::max(row - 1, 0);
      ++at;
    } else if (bytes.substr(at, 2) == "\x1bP") {
      const std::size_t end = bytes.find("\x1b\\", at);
      const std::string_view image = bytes.substr(at, end - at);
      // The raster attributes: aspect, aspect, width, height.
      std::size_t raster = image.find('"');
      for (int i = 0; i < 3; ++i) raster = image.find(';', raster) + 1;
      const int heightPx = std::atoi(&image[raster]);
      int imageRow = row;
      for (int bandPx = 0; bandPx < heightPx; bandPx += 6) {
        const int bandRow = imageRow + (bandPx + cellHeightPx - 1) / cellHeightPx;
        if (bottom == SixelBottomRow::ScrollsUp && bandRow > rows - 1) {
          scroll(bandRow - (rows - 1));
          imageRow -= bandRow - (rows - 1);
        }
      }
      images.push_back({imageRow * cellHeightPx, heightPx});
      row = imageRow + (heightPx - 1) / cellHeightPx;
      at = end + 1;
    }
  }
  return images;
}

TEST(TerminalScreenPixels, ASixelPictureDownToTheBottomRowStandsInItsCellsInEitherTerminal) {
  const struct {
    const char* name;
    TerminalSize size;
    SixelBottomRow bottom;
    int scrolls;  // up and back down
  } cases[] = {{"xterm 80 x 30", {80, 30, 9, 19}, SixelBottomRow::ScrollsUp, 2},
               {"xterm 100 x 30, odd cells", {100, 30, 7, 15}, SixelBottomRow::ScrollsUp, 2},
               {"xterm 100 x 37", {100, 37, 9, 19}, SixelBottomRow::ScrollsUp, 0},
               {"xterm, cells of 6 pixel rows", {160, 30, 5, 6}, SixelBottomRow::ScrollsUp, 0},
               {"mlterm 80 x 30", {80, 30, 10, 19}, SixelBottomRow::Drawn, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalScreen screen(ColourDepth::TrueColour, PictureProtocol::Sixels, CharacterSet::Unicode,
                          c.bottom);
    screen.Reset(c.size);
    Display display;
    display.SetScreenMode(ScreenMode::Vga640x480);
    display.FillBox({0, 0}, {639, 479}, 1);
    std::string out;
    screen.Update(display, out);
    const PictureLayout& layout = screen.layout();
    int scrolls = 0;
    std::vector<PlacedImage> images =
        PlaceSixels(out, c.size.rows, c.size.cellHeightPx, c.bottom, scrolls);
    EXPECT_EQ(scrolls, c.scrolls);
    // Top to bottom, the images cover the picture's rows exactly: none
    // left where it was scrolled to, no gap, no overlap.
    std::sort(images.begin(), images.end(),
              [](const PlacedImage& a, const PlacedImage& b) { return a.topPx < b.topPx; });
    int nextPx = layout.top * c.size.cellHeightPx;
    for (const PlacedImage& image : images) {
      EXPECT_EQ(image.topPx, nextPx);
      nextPx = image.topPx + image.heightPx;
    }
    EXPECT_EQ(nextPx, (layout.top + layout.rows) * c.size.cellHeightPx);
  }
}

}  // namespace
}  // namespace prismatollo
