// --gif on the built program: the screens of a headless run as an animated
// GIF, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/common/gif_recorder.h"
#include "support/gif_reader.h"
#include "support/headless_run_test.h"
#include "support/output_files.h"
#include "support/run_binary.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using test::GifRead;
using test::Lines;
using test::ReadGif;
using test::RunPrismatollo;
using test::RunResult;
using test::RunSettings;

// Runs the built program with --gif and checks the decoded recording against screenshots from the
// same run. The fixture turns a PNG screenshot into the full GIF canvas, so a frame and a
// screenshot can be compared pixel by pixel. The tests cover the size and duration of a recording,
// the order of its screens, and two ways in which writing it fails while the run goes on. The last
// test builds a small disk with a shell script, because the failure has to come in the middle of a
// recording.
constexpr std::uintmax_t kIntroGifBudget = 400 * 1024;

class GifRun : public test::HeadlessRunTest {
 protected:
  GifRun() : HeadlessRunTest("gifrun") {}
  // A screenshot as the GIF shows it.
  std::vector<std::uint32_t> AsGifPicture(const std::string& png) const {
    std::string error;
    const auto picture = test::ReadIndexedPng(PathOf(png), &error);
    EXPECT_TRUE(picture) << png << ": " << error;
    // The failure is already recorded by the EXPECT above. The empty vector differs from any
    // picture that has pixels, so the caller's comparison does not pass by accident.
    if (!picture) return {};
    std::vector<std::uint32_t> colours;
    for (const test::Rgb8& c : picture->palette) {
      // Packs a colour as 0xRRGGBB: red 255, green 128, blue 0 becomes 0xFF8000. Frame pictures
      // must use the same layout for the comparisons to hold.
      colours.push_back(static_cast<std::uint32_t>(c.red) << 16 |
                        static_cast<std::uint32_t>(c.green) << 8 | c.blue);
    }
    // The whole canvas starts in palette entry 0, so whatever the placed picture does not cover is
    // a border in that colour.
    std::vector<std::uint32_t> shown(static_cast<std::size_t>(kGifWidth) * kGifHeight, colours[0]);
    const GifPlacement place = PlaceInGif(picture->width, picture->height);
    for (int y = 0; y < picture->height * place.scaleY; ++y) {
      for (int x = 0; x < picture->width * place.scaleX; ++x) {
        // Integer division repeats each source pixel over a block of scaleX by scaleY: with scaleX
        // 2, columns 6 and 7 both read source column 3. The placement must keep the scaled picture
        // inside the canvas, since the index is not checked.
        shown[static_cast<std::size_t>(place.top + y) * kGifWidth + place.left + x] =
            colours[picture->pixels[static_cast<std::size_t>(y / place.scaleY) * picture->width +
                                    x / place.scaleX]];
      }
    }
    return shown;
  }
};

TEST_F(GifRun, TheIntroToTheMenuFitsItsBudgetAndLastsAsLongAsTheRun) {
  const RunResult result = Run({"--gif", "intro.gif", "--screenshot", "menu.png"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::uintmax_t size = fs::file_size(PathOf("intro.gif"));
  EXPECT_LE(size, kIntroGifBudget);
  std::string error;
  const std::optional<GifRead> gif = ReadGif(PathOf("intro.gif"), &error);
  ASSERT_TRUE(gif) << error;
  ASSERT_GT(gif->frames.size(), 30u);  // the frame's rectangles alone make 30
  int hundredths = 0;
  for (const test::GifFrameRead& frame : gif->frames) hundredths += frame.delayHundredths;
  // The intro as the headless host times it with the default pause count.
  const RunResult verbose = Run({"--verbose"});
  double seconds = 0;
  // sscanf returns 1 only if the text before the number matched too, so the duration is not
  // compared with a leftover 0.
  ASSERT_EQ(std::sscanf(verbose.err.c_str(), "prismatollo: the keys ran out after %lf s", &seconds),
            1)
      << verbose.err;
  // Frame delays are whole hundredths of a second, hence the tolerance of one: a run of 12.34 s
  // has to add up to between 1233 and 1235.
  EXPECT_NEAR(hundredths, seconds * 100, 1.0);
  EXPECT_TRUE(gif->frames.back().picture == AsGifPicture("menu.png"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order. The exact list also shows that neither run left a
  // temporary file.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"intro.gif", "menu.png"}));
}

TEST_F(GifRun, EveryScreenPassedThroughIsAFrameInTurn) {
  const std::vector<std::string> shots = {"menu",    "challenge", "red", "green",
                                          "verdict", "again",     "help"};
  const std::string keys =
      "+11000 shot:menu.png 1 +300 shot:challenge.png 2 +300 shot:red.png 3 +300 "
      "shot:green.png ENTER +300 shot:verdict.png SPACE +300 shot:again.png 2 +300 "
      "shot:help.png";
  const RunResult result = Run({"--gif", "game.gif", "--keys", keys, "--clock", "12:00:00.00"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  std::string error;
  const std::optional<GifRead> gif = ReadGif(PathOf("game.gif"), &error);
  ASSERT_TRUE(gif) << error;
  // Carried over from shot to shot, so the search never goes back and the frames must come in
  // script order. After a miss it stays at the end, and the shots that follow are reported as
  // well.
  std::size_t next = 0;
  for (const std::string& shot : shots) {
    const std::vector<std::uint32_t> picture = AsGifPicture(shot + ".png");
    while (next < gif->frames.size() && gif->frames[next].picture != picture) ++next;
    EXPECT_LT(next, gif->frames.size()) << shot << " is not among the frames in turn";
  }
}

TEST_F(GifRun, AGifThatCannotBeCreatedIsOneLineAndTheRunGoesOn) {
  // A directory of that name blocks the file itself, while missing/run.gif fails for want of its
  // parent directory.
  fs::create_directory(dir_ / "taken.gif");
  for (const std::string& gif : {std::string("missing/run.gif"), std::string("taken.gif")}) {
    SCOPED_TRACE(gif);
    const RunResult result = Run({"--gif", gif, "--screenshot", "menu.png"});
    EXPECT_EQ(result.exitStatus, 1);
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(lines[0].starts_with("prismatollo: cannot write " + gif + ": ")) << lines[0];
    EXPECT_TRUE(fs::exists(PathOf("menu.png")));
    // Otherwise the second round would find the screenshot of the first.
    fs::remove(PathOf("menu.png"));
  }
}

// A disk that fills up during the recording: one line, the run goes on,
// the earlier recording stands whole and no part-file is left. Needs a
// small file system of its own, mounted in a user namespace.
TEST_F(GifRun, AFullDiskIsOneLineAndTheEarlierFileStands) {
  ASSERT_EQ(Run({"--gif", "earlier.gif"}).exitStatus, 0);
  const std::string disk = PathOf("disk");
  fs::create_directory(disk);
  // Room for the earlier recording and a screenshot, not for a second GIF.
  constexpr std::uintmax_t kBlock = 4096;
  constexpr std::uintmax_t kDiskBlocks = 256;
  // Rounds up to whole blocks: 300000 bytes take 74 blocks, which leaves 256 - 74 - 8 = 174 for
  // the filler. The subtraction is unsigned, so the earlier recording must not need more than 248
  // blocks.
  const std::uintmax_t earlierBlocks = (fs::file_size(PathOf("earlier.gif")) + kBlock - 1) / kBlock;
  const std::uintmax_t fillerBlocks = kDiskBlocks - earlierBlocks - 8;
  // $0 is the program, passed to sh after the script. Status 99 is kept for a failed mount, so it
  // cannot be mistaken for a result of the run. cmp adds its line only if the old recording is
  // unchanged, and ls comes last to list what remains.
  const std::string script =
      "mount -t tmpfs -o size=" + std::to_string(kDiskBlocks * kBlock / 1024) + "k tmpfs " + disk +
      " || exit 99\n" + "cp " + PathOf("earlier.gif") + " " + disk + "/run.gif\n" +
      "dd if=/dev/zero of=" + disk + "/filler bs=4k count=" + std::to_string(fillerBlocks) +
      " 2>/dev/null\n" + "\"$0\" --host headless --gif " + disk + "/run.gif --screenshot " + disk +
      "/end.png\necho status=$?\n" + "cmp -s " + PathOf("earlier.gif") + " " + disk +
      "/run.gif && echo intact\n" + "ls " + disk + "\n";
  RunSettings settings;
  settings.workingDir = dir_.string();
  // -r maps the user to root in a new user namespace and -m gives a private mount namespace, so
  // the mount needs no real privileges and disappears with the shell.
  const RunResult result = test::RunBinary(
      "/usr/bin/unshare", {"-rm", "sh", "-c", script, PRISMATOLLO_BINARY}, settings);
  if (result.exitStatus == 99 || result.err.find("unshare:") != std::string::npos) {
    GTEST_SKIP() << "no user namespace for a small file system: " << result.err;
  }
  const std::vector<std::string> lines = Lines(result.out);
  // The status, the cmp result and three file names: a part-file left on the disk would make a
  // sixth line.
  ASSERT_EQ(lines.size(), 5u) << result.out << result.err;
  EXPECT_EQ(lines[0], "status=1");
  EXPECT_EQ(lines[1], "intact");
  EXPECT_EQ(lines[2], "end.png");  // the run went on and wrote its screenshot
  EXPECT_EQ(lines[3], "filler");
  EXPECT_EQ(lines[4], "run.gif");
  const std::vector<std::string> errors = Lines(result.err);
  ASSERT_EQ(errors.size(), 1u) << result.err;
  EXPECT_EQ(errors[0], "prismatollo: cannot write " + disk + "/run.gif: No space left on device");
}

}  // namespace
}  // namespace prismatollo
