/*
 * Records a Display into GIF files through GifRecorder, reads them back with ReadGif and compares
 * frames, delays and rectangles with what the display showed. A recording runs from Open through
 * AddFrame calls with rising times to Close, and only then is the file read under its own name. A
 * frame's delay comes from the time of a later call, so the last AddFrame of a run also sets how
 * long the last picture stands. Pictures are compared as GifPictureOf makes them from a display
 * snapshot, at the size of the GIF and not of the screen mode.
 */
#include "host/common/gif_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "support/gif_reader.h"
#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"
#include "support/screen_test.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using test::GifPictureOf;
using test::GifRead;
using test::ReadGif;

// The name given to the base sets this suite's scratch directory apart; PathOf, Names and dir_
// come from that base.
class GifRecording : public test::ScratchDirectoryTest {
 protected:
  GifRecording() : ScratchDirectoryTest("gif") {}
};

// One step of a recorded run: what changes on the display, then the time
// the host shows it at.
struct Step {
  std::function<void(Display&)> change;
  std::int64_t timeUs;
};

// Packs three 6-bit levels into the number SetPaletteEntry takes, with red in the lowest byte:
// Palette6(5, 62, 33) is 33 * 65536 + 62 * 256 + 5.
std::int64_t Palette6(int red, int green, int blue) {
  return blue * 65536 + green * 256 + red;
}

// Times are cut to hundredths and a delay is the difference between two of them: the first frame
// stands from 0 to 50000 us, which is 5, the second from 5 to 12, which is 7. The steps at 120000
// and 123000 us both fall in hundredth 12, so only the later one becomes a frame.
TEST_F(GifRecording, EachChangedPictureIsAFrameWithItsPaletteItsTimeAndItsRectangle) {
  struct Expected {
    std::size_t step;  // the picture after this step
    int delayHundredths;
    // The rectangle is in pixels of the 640 by 480 GIF. Mode 320x200 is doubled and starts at row
    // 40, so the line from (100, 50) to (110, 50) gives left 200, top 40 + 2 * 50 = 140, width 2 *
    // 11 = 22 and height 2.
    int left, top, width, height;
    bool localMap;
  };
  const std::vector<Step> steps = {
      {[](Display& d) {
         d.SetScreenMode(ScreenMode::Vga320x200), d.FillBox({10, 10}, {20, 20}, 4);
       },
       0},
      {[](Display& d) {
         d.DrawLine({100, 50}, {110, 50}, 14);
       },
       50000},
      {[](Display&) {}, 80000},  // nothing changed: no frame
      {[](Display& d) { d.SetPaletteEntry(4, Palette6(63, 1, 32)); }, 120000},
      // Within the same hundredth: replaces the picture before, unseen.
      {[](Display& d) { d.SetPaletteEntry(4, Palette6(5, 62, 33)); }, 123000},
      {[](Display& d) {
         d.SetScreenMode(ScreenMode::Vga640x480), d.FillBox({0, 470}, {639, 479}, 2);
       },
       300000},
      {[](Display& d) {
         d.FillBox({300, 200}, {309, 209}, 15);
       },
       320000},
      {[](Display&) {}, 1000000},  // the end of the run
  };
  // The change to 640x480 must both erase the old box, which began at row 60, and draw the new one
  // down to row 479, so its rectangle is 420 rows high. Only the frame with the altered palette
  // entry 4 needs its own colour map.
  const std::vector<Expected> expected = {
      // Mode 12's sixteen default colours are mode 13's first sixteen.
      {0, 5, 0, 0, 640, 480, false},    {1, 7, 200, 140, 22, 2, false},
      {4, 18, 20, 60, 22, 22, true},    {5, 2, 0, 60, 640, 420, false},
      {6, 68, 300, 200, 10, 10, false},
  };
  Display display;
  GifRecorder gif;
  std::string error;
  ASSERT_TRUE(gif.Open(PathOf("run.gif"), error)) << error;
  std::vector<std::vector<std::uint32_t>> pictures;
  for (const Step& step : steps) {
    step.change(display);
    gif.AddFrame(display, step.timeUs);
    // A picture is kept for each step, even one that makes no frame, so that Expected::step can
    // index this list directly.
    pictures.push_back(GifPictureOf(test::Snapshot(display)));
  }
  ASSERT_TRUE(gif.Close(error)) << error;

  const std::optional<GifRead> read = ReadGif(PathOf("run.gif"), &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->width, 640);
  EXPECT_EQ(read->height, 480);
  EXPECT_TRUE(read->globalMap);
  // This one has to stop the test on a mismatch, because the loop below indexes both lists by the
  // same number.
  ASSERT_EQ(read->frames.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const test::GifFrameRead& frame = read->frames[i];
    EXPECT_TRUE(frame.picture == pictures[expected[i].step]);
    EXPECT_EQ(frame.delayHundredths, expected[i].delayHundredths);
    EXPECT_EQ(frame.left, expected[i].left);
    EXPECT_EQ(frame.top, expected[i].top);
    EXPECT_EQ(frame.width, expected[i].width);
    EXPECT_EQ(frame.height, expected[i].height);
    EXPECT_EQ(frame.localMap, expected[i].localMap);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"run.gif"});
}

// Attribute 9 is made black before the box is drawn, so the pixels change their attribute but not
// their colour. The recorder has to compare what is seen: one frame remains and stands for the
// whole 250000 us, which is 25 hundredths.
TEST_F(GifRecording, AChangeThatShowsNothingMakesNoFrame) {
  Display display;
  display.SetScreenMode(ScreenMode::Vga640x480);
  GifRecorder gif;
  std::string error;
  ASSERT_TRUE(gif.Open(PathOf("same.gif"), error)) << error;
  gif.AddFrame(display, 0);
  display.SetPaletteEntry(9, 0);  // as black as attribute 0
  display.FillBox({100, 100}, {200, 200}, 9);
  gif.AddFrame(display, 100000);
  gif.AddFrame(display, 250000);
  ASSERT_TRUE(gif.Close(error)) << error;
  const std::optional<GifRead> read = ReadGif(PathOf("same.gif"), &error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->frames.size(), 1u);
  EXPECT_EQ(read->frames[0].delayHundredths, 25);
}

// A GIF delay is a 16-bit number of hundredths, so at most 65535. The 150000 hundredths of the
// first picture split into 65535 + 65535 + 18930, which takes two extra frames before the second
// picture comes.
TEST_F(GifRecording, APictureThatStandsLongerThanOneDelayGoesOnInFramesThatChangeNothing) {
  Display display;
  display.SetScreenMode(ScreenMode::Vga640x480);
  display.FillBox({5, 5}, {50, 50}, 12);
  GifRecorder gif;
  std::string error;
  ASSERT_TRUE(gif.Open(PathOf("long.gif"), error)) << error;
  gif.AddFrame(display, 0);
  display.FillBox({60, 60}, {70, 70}, 3);
  gif.AddFrame(display, 1500LL * 1000000);  // 1500 s later
  gif.AddFrame(display, 1501LL * 1000000);
  ASSERT_TRUE(gif.Close(error)) << error;
  const std::optional<GifRead> read = ReadGif(PathOf("long.gif"), &error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->frames.size(), 4u);
  // 150000 hundredths in delays of at most 65535, then the second picture.
  const int delays[] = {65535, 65535, 150000 - 2 * 65535, 100};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(read->frames[i].delayHundredths, delays[i]) << i;
  // Frames 1 and 2 only prolong the first picture, so they cover a single pixel and leave the
  // whole picture as it was.
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(read->frames[i].width * read->frames[i].height, 1) << i;
    EXPECT_TRUE(read->frames[i].picture == read->frames[0].picture) << i;
  }
  EXPECT_TRUE(read->frames[3].picture == GifPictureOf(test::Snapshot(display)));
}

TEST_F(GifRecording, AllTwoHundredFiftySixColoursStayExactWithNoIndexLeftForTransparency) {
  Display display;
  display.SetScreenMode(ScreenMode::Vga320x200);
  GifRecorder gif;
  std::string error;
  ASSERT_TRUE(gif.Open(PathOf("full.gif"), error)) << error;
  std::vector<std::vector<std::uint32_t>> pictures;
  for (int shift = 0; shift < 3; ++shift) {
    for (int attribute = 0; attribute < 256; ++attribute) {
      // One column for each attribute puts all 256 on the screen at once. The shift moves them by
      // one column per frame, so the pixels change as well as the palette.
      display.DrawLine({attribute, 0}, {attribute, 199}, (attribute + shift) % 256);
      // The 256 colours differ from each other: red repeats after 64 attributes, but blue then
      // differs. With shift 0, attributes 1 and 65 both have red 1, while their blues are 0 and
      // 16.
      display.SetPaletteEntry(attribute, Palette6(attribute % 64, (attribute * 7 + shift) % 64,
                                                  (attribute / 4 + shift * 11) % 64));
    }
    gif.AddFrame(display, shift * 100000);
    pictures.push_back(GifPictureOf(test::Snapshot(display)));
  }
  ASSERT_TRUE(gif.Close(error)) << error;
  const std::optional<GifRead> read = ReadGif(PathOf("full.gif"), &error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->frames.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(read->frames[i].picture == pictures[i]) << i;
  // With 256 colours in use each index stands for a colour, so this frame must do without a
  // transparent one.
  EXPECT_EQ(read->frames[1].transparent, -1);
}

// The factors are whole numbers and the rest of the 480 rows is split evenly: 320x200 doubled is
// 640x400, which leaves 80 rows, 40 of them above. Width and height scale separately, so 640x200
// is doubled only downwards.
TEST_F(GifRecording, TextModeAndEveryModeAreCentredAtWholeFactors) {
  struct Case {
    int width, height;
    GifPlacement placement;
  };
  for (const Case& c : std::vector<Case>{{640, 480, {0, 0, 1, 1}},
                                         {320, 200, {0, 40, 2, 2}},
                                         {640, 200, {0, 40, 1, 2}},
                                         {640, 400, {0, 40, 1, 1}},
                                         {320, 400, {0, 40, 2, 1}}}) {
    const GifPlacement placement = PlaceInGif(c.width, c.height);
    EXPECT_EQ(placement.left, c.placement.left) << c.width << "x" << c.height;
    EXPECT_EQ(placement.top, c.placement.top) << c.width << "x" << c.height;
    EXPECT_EQ(placement.scaleX, c.placement.scaleX) << c.width << "x" << c.height;
    EXPECT_EQ(placement.scaleY, c.placement.scaleY) << c.width << "x" << c.height;
  }
  Display display;  // text mode 0, as the run starts
  display.SetColour(14, 1);
  display.PrintText("Text mode", TextEnd::NewLine);
  GifRecorder gif;
  std::string error;
  ASSERT_TRUE(gif.Open(PathOf("text.gif"), error)) << error;
  // No later call gives this picture an end, yet Close must still write it as a frame.
  gif.AddFrame(display, 0);
  ASSERT_TRUE(gif.Close(error)) << error;
  const std::optional<GifRead> read = ReadGif(PathOf("text.gif"), &error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->frames.size(), 1u);
  EXPECT_TRUE(read->frames[0].picture == GifPictureOf(test::Snapshot(display)));
}

// The three paths fail for different reasons: a parent directory that does not exist, a directory
// standing under the name, and a place in /proc where no file can be created. Open must report
// each at once, before a run is recorded in vain.
TEST_F(GifRecording, AFileThatCannotBeCreatedIsOneLineNamingIt) {
  fs::create_directory(dir_ / "taken.gif");
  for (const std::string& path :
       {PathOf("missing/run.gif"), PathOf("taken.gif"), std::string("/proc/run.gif")}) {
    GifRecorder gif;
    std::string error;
    EXPECT_FALSE(gif.Open(path, error)) << path;
    EXPECT_FALSE(gif.isOpen());
    EXPECT_TRUE(error.starts_with("cannot write " + path + ": ")) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // The failed attempts must leave no partly written file behind either.
  EXPECT_EQ(Names(), std::vector<std::string>{"taken.gif"});
}

// The earlier file is written in a block of its own so that the stream is closed, and its bytes
// are on disk, before a recorder opens the same path.
TEST_F(GifRecording, AnEarlierFileStandsUntilTheNewOneIsWhole) {
  { std::ofstream(PathOf("run.gif")) << "an earlier recording"; }
  Display display;
  display.SetScreenMode(ScreenMode::Vga320x200);
  {
    // Leaving this scope destroys the recorder without Close, which must remove its unfinished
    // file and leave the earlier one alone.
    GifRecorder gif;
    std::string error;
    ASSERT_TRUE(gif.Open(PathOf("run.gif"), error)) << error;
    gif.AddFrame(display, 0);
    EXPECT_EQ(test::ReadFileBytes(PathOf("run.gif")), "an earlier recording");
    EXPECT_EQ(Names().size(), 2u);  // the recording grows beside it
    // Never closed: thrown away.
  }
  EXPECT_EQ(test::ReadFileBytes(PathOf("run.gif")), "an earlier recording");
  EXPECT_EQ(Names(), std::vector<std::string>{"run.gif"});

  // The same path once more, this time closed: now the new recording takes the place of the
  // earlier file, and nothing is left beside it.
  GifRecorder gif;
  std::string error;
  ASSERT_TRUE(gif.Open(PathOf("run.gif"), error)) << error;
  gif.AddFrame(display, 0);
  ASSERT_TRUE(gif.Close(error)) << error;
  EXPECT_TRUE(ReadGif(PathOf("run.gif")));
  EXPECT_EQ(Names(), std::vector<std::string>{"run.gif"});
}

}  // namespace
}  // namespace prismatollo
