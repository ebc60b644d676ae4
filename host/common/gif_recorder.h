// Moving pictures: the screens of a run as an animated GIF.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/output_file.h"
#include "platform/display.h"

struct GifFileType;

namespace prismatollo {

// The GIF's picture is 640 x 480, the largest mode. A smaller mode is
// enlarged by whole factors to the 640-pixel width and a height of 400 (as
// a VGA monitor scans modes 13, 2 and 0) and centred; the lines above and
// below show attribute 0, as the screen's border does.
constexpr int kGifWidth = kMaxWidth;
constexpr int kGifHeight = kMaxHeight;
constexpr int kGifShortHeight = 400;

// Where a `width` x `height` picture lands in the GIF, and how much larger.
struct GifPlacement {
  int left = 0;
  int top = 0;
  int scaleX = 1;
  int scaleY = 1;
};
GifPlacement PlaceInGif(int width, int height);

// Records the picture shown over a run: a frame each time it changes, with
// the palette it was shown with and the time it stood on the clock given.
// The file is written beside the target under a temporary name and renamed
// into place by Close, so a failed recording never leaves half a file.
class GifRecorder {
 public:
  GifRecorder();
  ~GifRecorder();  // a recording that was never closed is thrown away
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Starts a recording for `path`; false with a one-line `error` when the
  // file cannot be created.
  bool Open(const std::string& path, std::string& error);

  // The picture as it stands at `timeUs` (microseconds, never going back).
  // Costs only a comparison while the display's generation stands.
  void AddFrame(const Display& display, std::int64_t timeUs);

  // Writes the last frame, lasting until the last AddFrame, and renames
  // the file into place. False with a one-line `error` (and the target
  // left as it was) when anything could not be written.
  bool Close(std::string& error);

  // Between a successful Open and Close, also after a failed write.
  bool isOpen() const { return open_; }
  // A write failed; the recording goes on no further and Close says why.
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  // The GIF's picture as palette indices, with the 8-bit colours of the
  // palette it is shown with.
  struct Canvas {
    std::vector<std::uint8_t> pixels;
    std::array<std::uint32_t, 256> colours{};
    int mapSize = 0;  // colour-map entries the picture needs: 32 or 256
  };

  void Compose(const Display& display);
  bool Differs(const Canvas& a, const Canvas& b) const;
  void WritePending(std::int64_t endHundredths);
  void WriteImage(const Canvas& canvas, int delay);  // over shown_, if any
  void WriteHold(int delay);
  bool PutImage(int left, int top, int width, int height, const Canvas& canvas, int transparent,
                int delay);
  void Fail(const std::string& what);
  void Abandon();

  static int Write(GifFileType* gif, const unsigned char* bytes, int length);

  std::string path_;
  OutputFile file_;
  GifFileType* gif_ = nullptr;
  bool open_ = false;
  int writeErrno_ = 0;
  std::string failure_;

  Frame frame_;
  Canvas next_;     // the picture just seen
  Canvas pending_;  // shown since pendingHundredths_, not yet written
  Canvas shown_;    // what the GIF shows so far
  std::array<std::uint32_t, 256> globalColours_{};
  int globalMapSize_ = 0;
  bool hasPending_ = false;
  bool hasShown_ = false;
  std::uint64_t generation_ = 0;
  std::int64_t pendingHundredths_ = 0;
  std::int64_t lastHundredths_ = 0;
};

}  // namespace prismatollo
