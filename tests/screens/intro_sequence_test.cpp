#include "screens/presentation/intro_sequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "support/screen_reader.h"
#include "support/screen_test.h"

namespace prismatollo {
namespace {

using test::CellIsOpaque;
using test::kCountUs;
using test::ReadRow;
using test::TextAttribute;

// A host that keeps what the screen showed at each wait and each call to
// the speaker, on a virtual clock.
class RecordingHost : public Host {
 public:
  struct Moment {
    std::int64_t atUs = 0;
    std::int64_t waitUs = 0;  // Delay: how long; music: 0
    std::vector<Tone> tones;  // music: what was played
    Display display;          // the screen as it stood
    Frame frame;
  };

  std::int64_t NowUs() override { return nowUs_; }
  std::int64_t TimeOfDayHundredths() override { return 0; }
  void PumpInput(KeyBuffer&) override {}
  void WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer&) override {
    Moment moment = Capture(display);
    moment.waitUs = untilUs - nowUs_;
    delays.push_back(std::move(moment));
    if (untilUs > nowUs_) nowUs_ = untilUs;
  }
  void Idle(const Display&, KeyBuffer&) override {
    ++idles;
    throw ProgramEnd{0};
  }
  void PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer&) override {
    Moment moment = Capture(display);
    moment.tones.assign(tones.begin(), tones.end());
    music.push_back(std::move(moment));
    for (const Tone& tone : tones) nowUs_ += tone.durationUs;
  }

  std::vector<Moment> delays;
  std::vector<Moment> music;
  int idles = 0;

 private:
  Moment Capture(const Display& display) const {
    Moment moment;
    moment.atUs = nowUs_;
    moment.display = display;
    display.Render(moment.frame);
    return moment;
  }

  std::int64_t nowUs_ = 0;
};

class IntroSequenceTest : public ::testing::Test {
 protected:
  IntroSequenceTest() : pc_(host_, PcSettings{kCountUs, "/nonexistent/never-printed"}) {}

  Screen RunIntro() { return IntroSequence(pc_); }

  static std::uint8_t Pixel(const Frame& frame, int x, int y) {
    return frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
  }

  RecordingHost host_;
  Pc pc_;
};

Rgb6 Level(int red, int green, int blue) {
  return Rgb6{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
              static_cast<std::uint8_t>(blue)};
}

TEST_F(IntroSequenceTest, FrameHasThirtyLinesTopAndLeftAndTwentyNineRightAndBottom) {
  RunIntro();
  ASSERT_FALSE(host_.music.empty());
  // The first notes come once both sets of rectangles stand.
  const Frame& frame = host_.music[0].frame;
  ASSERT_EQ(frame.mode, ScreenMode::Vga640x480);
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);

  std::vector<int> band;  // 1 ... 15, 15 ... 1 from the outside in
  for (int i = 1; i <= 15; ++i) band.push_back(i);
  for (int i = 15; i >= 1; --i) band.push_back(i);
  const std::vector<int> clippedBand(band.begin() + 1, band.end());

  struct Side {
    const char* name;
    int x, y;    // outermost pixel
    int dx, dy;  // inwards
    const std::vector<int>& lines;
  };
  const Side sides[] = {
      {"top", 320, 0, 0, 1, band},
      {"left", 0, 240, 1, 0, band},
      {"right", 639, 240, -1, 0, clippedBand},
      {"bottom", 320, 479, 0, -1, clippedBand},
      {"top, near the left", 40, 0, 0, 1, band},
      {"left, near the bottom", 0, 440, 1, 0, band},
      {"right, beside the notice", 639, 440, -1, 0, clippedBand},
  };
  for (const Side& side : sides) {
    SCOPED_TRACE(side.name);
    std::vector<int> seen;
    for (std::size_t k = 0; k <= side.lines.size(); ++k) {
      seen.push_back(Pixel(frame, side.x + side.dx * static_cast<int>(k),
                           side.y + side.dy * static_cast<int>(k)));
    }
    std::vector<int> expected = side.lines;
    expected.push_back(0);  // inside the band the screen is black
    EXPECT_EQ(seen, expected);
  }
  // The corners of the innermost rectangle, (29, 29) to (611, 451).
  EXPECT_EQ(Pixel(frame, 29, 29), 1);
  EXPECT_EQ(Pixel(frame, 611, 451), 1);
  EXPECT_EQ(Pixel(frame, 30, 30), 0);
  // The first rectangle's top and left edges reach the far corners.
  EXPECT_EQ(Pixel(frame, 639, 0), 1);
  EXPECT_EQ(Pixel(frame, 0, 479), 1);
}

TEST_F(IntroSequenceTest, PaletteRampsFollowTheNotes) {
  RunIntro();
  ASSERT_EQ(host_.music.size(), 7u);
  // Before each PlayMusic: the palette the previous step left.
  struct Ramp {
    int start;  // level of attribute i is start + step * i
    int step;
    bool red, green, blue;
  };
  const Ramp ramps[] = {
      {0, 4, true, true, true},     // grey, before "MF<<L8C"
      {9, 3, false, true, true},    // cyan, before "L16C"
      {9, 3, true, true, false},    // yellow, before "L8D"
      {8, 3, true, false, false},   // red, before "L16E"
      {10, 3, true, false, true},   // magenta, before "L8F"
      {13, 3, false, false, true},  // blue, before "P10"
      {8, 3, false, true, false},   // green, before "L4O0F"
  };
  for (std::size_t pass = 0; pass < host_.music.size(); ++pass) {
    SCOPED_TRACE(pass);
    const Palette& palette = host_.music[pass].frame.palette;
    const Ramp& ramp = ramps[pass];
    EXPECT_EQ(palette[0], Level(0, 0, 0));
    for (int i = 1; i <= 15; ++i) {
      const int level = ramp.start + ramp.step * i;
      const int fixed = pass == 0 ? level : 1;
      EXPECT_EQ(
          palette[static_cast<std::size_t>(i)],
          Level(ramp.red ? level : fixed, ramp.green ? level : fixed, ramp.blue ? level : fixed))
          << "attribute " << i;
    }
  }
}

TEST_F(IntroSequenceTest, PlaysTheSevenStringsInOrder) {
  RunIntro();
  ASSERT_EQ(host_.music.size(), 7u);
  const std::vector<int> pitches[] = {{262, 0}, {262, 0}, {294, 0}, {330, 0},
                                      {349, 0}, {0},      {87, 0}};
  for (std::size_t k = 0; k < host_.music.size(); ++k) {
    std::vector<int> seen;
    for (const Tone& tone : host_.music[k].tones) seen.push_back(tone.frequencyHz);
    EXPECT_EQ(seen, pitches[k]) << "string " << k;
  }
}

TEST_F(IntroSequenceTest, EveryDelayCountAsTheSequenceGivesIt) {
  EXPECT_EQ(RunIntro(), Screen::MainMenu);
  std::vector<std::int64_t> counts;
  for (const RecordingHost::Moment& delay : host_.delays) {
    counts.push_back(delay.waitUs / kCountUs);
  }
  std::vector<std::int64_t> expected(15, 50);
  expected.push_back(9000);
  expected.insert(expected.end(), 15, 50);
  expected.insert(expected.end(), {500, 10000, 3300, 10000});
  EXPECT_EQ(counts, expected);
}

TEST_F(IntroSequenceTest, FirstJokeShowsInTheGreenThatPassSixLeftInEntryEight) {
  RunIntro();
  ASSERT_EQ(host_.delays.size(), 35u);
  // The Delay 500 comes before the jokes are written; Delay 10000 after.
  const Frame& before = host_.delays[31].frame;
  const Frame& joke = host_.delays[32].frame;
  EXPECT_EQ(before.mode, ScreenMode::Vga640x480);
  for (std::uint8_t pixel : before.pixels) ASSERT_EQ(pixel, 0) << "the frame was not cleared";

  EXPECT_EQ(joke.mode, ScreenMode::Vga640x480);
  EXPECT_EQ(joke.palette[8], Level(1, 32, 1));
  for (int i = 1; i <= 15; ++i) {
    EXPECT_EQ(joke.palette[static_cast<std::size_t>(i)], Level(1, 8 + 3 * i, 1));
  }
  int lit = 0;
  for (std::uint8_t pixel : joke.pixels) {
    ASSERT_TRUE(pixel == 0 || pixel == 8);
    lit += pixel == 8;
  }
  EXPECT_GT(lit, 0);
}

TEST_F(IntroSequenceTest, EndsInModeThirteenWithItsDefaultPaletteAndWhiteText) {
  RunIntro();
  const Frame& last = host_.delays.back().frame;
  EXPECT_EQ(last.mode, ScreenMode::Vga320x200);
  EXPECT_EQ(last.palette, DefaultPalette());
  int lit = 0;
  for (std::uint8_t pixel : last.pixels) {
    ASSERT_TRUE(pixel == 0 || pixel == 15);
    lit += pixel == 15;
  }
  EXPECT_GT(lit, 0);
  EXPECT_EQ(pc_.display().mode(), ScreenMode::Vga320x200);
  EXPECT_EQ(pc_.display().foreground(), 15);
  EXPECT_EQ(pc_.display().palette(), DefaultPalette());
}

struct PlacedText {
  int row;
  int column;
  std::string text;
};

// Rows top to bottom of `display` as `lines` place them, blank elsewhere,
// over columns first to last.
void ExpectRows(const Display& display, const std::vector<PlacedText>& lines, int first, int last,
                int top = 1, int bottom = 0) {
  if (bottom == 0) bottom = display.rows();
  for (int row = top; row <= bottom; ++row) {
    std::string expected(static_cast<std::size_t>(last - first + 1), ' ');
    for (const PlacedText& line : lines) {
      if (line.row != row) continue;
      expected.replace(static_cast<std::size_t>(line.column - first), line.text.size(), line.text);
    }
    EXPECT_EQ(ReadRow(display, row, first, last - first + 1), expected) << "row " << row;
  }
}

const std::vector<PlacedText> kTitle = {
    {13, 31, "PRISMATOLLO ver 1.0"}, {15, 37, "Made by"},
    {16, 33, "Talen Ostervand"},     {17, 39, "and"},
    {18, 34, "Quil Vorlake"},        {28, 54, "(c) 1994 The Glimso Co."},
};

TEST_F(IntroSequenceTest, TitleFadesInOverFifteenStepsAndEndsInAttributeFifteen) {
  RunIntro();
  ASSERT_GE(host_.delays.size(), 15u);
  // One Delay 50 per rectangle of the first set: the title is rewritten
  // each time in the attribute of that rectangle, 1 to 15.
  for (int i = 1; i <= 15; ++i) {
    const Display& step = host_.delays[static_cast<std::size_t>(i - 1)].display;
    for (const PlacedText& line : kTitle) {
      EXPECT_EQ(TextAttribute(step, line.row, line.column, static_cast<int>(line.text.size())), i)
          << "step " << i << ", row " << line.row;
    }
  }
  ASSERT_FALSE(host_.music.empty());
  const Display& faded = host_.music[0].display;
  // Inside the frame (rows 3 to 28, columns 5 to 76 lie clear of it) only
  // the title shows.
  ExpectRows(faded, kTitle, 5, 76, 3, 28);
  for (const PlacedText& line : kTitle) {
    const int length = static_cast<int>(line.text.size());
    EXPECT_EQ(TextAttribute(faded, line.row, line.column, length), 15) << "row " << line.row;
    for (int column = line.column; column < line.column + length; ++column) {
      EXPECT_TRUE(CellIsOpaque(faded, line.row, column)) << line.row << ", " << column;
    }
  }
}

TEST_F(IntroSequenceTest, JokeScreensReadAsWritten) {
  RunIntro();
  ASSERT_EQ(host_.delays.size(), 35u);
  const Display& first = host_.delays[32].display;
  ASSERT_EQ(first.mode(), ScreenMode::Vga640x480);
  const std::vector<PlacedText> firstJoke = {
      {15, 20, "Yes, this is another Glimso program!!!"},
      {16, 25, "<<NOT GLIMSO AS IN IDIOTIC...."},
      {17, 12, "THE NAME OF THE COMPANY IS --THE GLIMSO COMPANY-- !!!>>"},
  };
  ExpectRows(first, firstJoke, 1, 80);
  for (const PlacedText& line : firstJoke) {
    EXPECT_EQ(TextAttribute(first, line.row, line.column, static_cast<int>(line.text.size())), 8);
  }

  // "WELL..." stands alone for the Delay 3300, then the rest follows.
  const Display& well = host_.delays[33].display;
  ASSERT_EQ(well.mode(), ScreenMode::Vga320x200);
  ExpectRows(well, {{11, 15, "WELL..."}}, 1, 40);
  const Display& second = host_.delays[34].display;
  const std::vector<PlacedText> secondJoke = {
      {11, 15, "WELL..."},
      {12, 8, "IT'S GOOD ENOUGH FOR"},
      {13, 8, "A DUMB INTRO ANYWAY!"},
      {15, 5, "Oh yeh, this is version 1.0."},
      {16, 3, "Just in case you were wondering."},
  };
  ExpectRows(second, secondJoke, 1, 40);
  for (const PlacedText& line : secondJoke) {
    EXPECT_EQ(TextAttribute(second, line.row, line.column, static_cast<int>(line.text.size())), 15);
  }
}

TEST_F(IntroSequenceTest, ReadsNoKey) {
  // Keys typed before or during the intro are still waiting afterwards.
  ASSERT_TRUE(pc_.keys().Push(KeyString::Character(' ')));
  ASSERT_TRUE(pc_.keys().Push(KeyString::Character(13)));
  ASSERT_TRUE(pc_.keys().Push(KeyString::Extended(scan::kUp)));
  EXPECT_EQ(RunIntro(), Screen::MainMenu);
  EXPECT_EQ(host_.idles, 0);
  ASSERT_EQ(pc_.keys().size(), 3);
  EXPECT_EQ(pc_.keys().Pop(), KeyString::Character(' '));
  EXPECT_EQ(pc_.keys().Pop(), KeyString::Character(13));
  EXPECT_EQ(pc_.keys().Pop(), KeyString::Extended(scan::kUp));
}

TEST(IntroSequenceOnHeadlessHost, TonesFollowOneAnotherAfterTheFrame) {
  HeadlessHost host(ParseKeyScript("ENTER"));
  Pc pc(host, PcSettings{kCountUs, "/nonexistent/never-printed"});
  EXPECT_EQ(IntroSequence(pc), Screen::MainMenu);

  struct Expected {
    int hz;
    std::int64_t durationUs;
  };
  // Eighths are 100 units of 2575 us, 87 of them sounding; sixteenths 50
  // units, 43 sounding; the rest is 80 units; the quarter 200, 175 sounding.
  const Expected expected[] = {
      {262, 87 * 2575}, {0, 13 * 2575},   {262, 43 * 2575}, {0, 7 * 2575},    {294, 87 * 2575},
      {0, 13 * 2575},   {330, 43 * 2575}, {0, 7 * 2575},    {349, 87 * 2575}, {0, 13 * 2575},
      {0, 80 * 2575},   {87, 175 * 2575}, {0, 25 * 2575},
  };
  const std::vector<HeadlessHost::ToneRecord>& tones = host.tones();
  ASSERT_EQ(tones.size(), std::size(expected));
  // The notes start once the frame and the title have been built and held.
  std::int64_t startUs = (30 * 50 + 9000) * kCountUs;
  for (std::size_t k = 0; k < tones.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(tones[k].startUs, startUs);
    EXPECT_EQ(tones[k].tone.frequencyHz, expected[k].hz);
    EXPECT_EQ(tones[k].tone.durationUs, expected[k].durationUs);
    startUs += expected[k].durationUs;
  }
  // The key of the script waits in the buffer: the intro took none.
  EXPECT_EQ(pc.PollKey(), KeyString::Character(13));
}

}  // namespace
}  // namespace prismatollo
