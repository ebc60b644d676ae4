/*
 * Turns the screens of a run into an animated GIF through giflib. A frame's delay comes before its
 * pixels in the file, so a picture waits in pending_ until a different one shows how long it
 * stood. AddFrame composes the screen into next_ and compares it with pending_; WritePending then
 * has the part that differs from shown_ encoded and swaps the written picture into shown_.
 * giflib's bytes come back through Write into file_. Once failure_ is set, later steps are
 * skipped; Close writes the picture still waiting and commits the file.
 */
#include "host/common/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "host/common/output_file.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

constexpr int kMaxDelayHundredths = 65535;  // a frame's delay is 16 bits
constexpr int kSmallMapSize = 32;           // 16 attributes, and room for a transparent index
constexpr int kSmallMapTransparent = 16;
constexpr int kFullMapSize = 256;
constexpr int kColourResolutionBits = 8;
constexpr std::uint8_t kDacLevelMask = 0x3F;
constexpr bool kGif89 = true;        // frame delays and transparency need GIF89a
constexpr bool kInterlaced = false;  // rows in order

std::uint32_t Colour8(const Rgb6& level) {
  return static_cast<std::uint32_t>(DacLevelTo8Bit(level.red & kDacLevelMask)) << 16 |
         static_cast<std::uint32_t>(DacLevelTo8Bit(level.green & kDacLevelMask)) << 8 |
         DacLevelTo8Bit(level.blue & kDacLevelMask);
}

// Starts inside out, with left past right, so the first pixel added sets all four sides. They are
// set together, so the columns alone tell whether it is empty.
struct Rectangle {
  int left = kGifWidth;
  int top = kGifHeight;
  int right = -1;  // inclusive; -1: empty
  int bottom = -1;
  bool empty() const { return right < left; }
};

}  // namespace

// 320 x 200 gives scales 640 / 320 = 2 and 400 / 200 = 2, left 0 and top (480 - 400) / 2 = 40. 640
// x 350 keeps scale 1 with top 65. An empty size returns the defaults before anything is divided
// by it.
GifPlacement PlaceInGif(int width, int height) {
  GifPlacement placement;
  if (width <= 0 || height <= 0) return placement;
  placement.scaleX = std::max(1, kGifWidth / width);
  placement.scaleY = height > kGifShortHeight ? 1 : std::max(1, kGifShortHeight / height);
  placement.left = std::max(0, (kGifWidth - width * placement.scaleX) / 2);
  placement.top = std::max(0, (kGifHeight - height * placement.scaleY) / 2);
  return placement;
}

GifRecorder::GifRecorder() = default;

GifRecorder::~GifRecorder() {
  Abandon();
}

bool GifRecorder::Open(const std::string& path, std::string& error) {
  // The earlier recording goes first: closing it can still reach Write and set writeErrno_, which
  // is cleared below.
  Abandon();
  open_ = false;
  path_ = path;
  writeErrno_ = 0;
  failure_.clear();
  globalMapSize_ = 0;
  hasPending_ = hasShown_ = false;
  generation_ = 0;
  pendingHundredths_ = lastHundredths_ = 0;
  if (!file_.Open(path, error, OutputTarget::RegularFile)) return false;
  int gifError = 0;
  // giflib keeps `this` as UserData, and Write casts it back, so the recorder must stay at one
  // address while gif_ is open.
  gif_ = EGifOpen(this, &GifRecorder::Write, &gifError);
  if (gif_ == nullptr) {
    error = "cannot write " + path + ": " + GifErrorString(gifError);
    Abandon();
    return false;
  }
  EGifSetGifVersion(gif_, kGif89);
  open_ = true;
  return true;
}

int GifRecorder::Write(GifFileType* gif, const unsigned char* bytes, int length) {
  auto* self = static_cast<GifRecorder*>(gif->UserData);
  // After a failure the bytes go nowhere: the file is thrown away, and
  // giflib frees its colour maps on closing only when the last write works.
  if (self->writeErrno_ != 0 || !self->file_.isOpen() || length <= 0) return length;
  // Cleared so an old error is not taken for this one; EIO stands in when a short write leaves
  // errno at 0.
  errno = 0;
  const std::size_t written =
      std::fwrite(bytes, 1, static_cast<std::size_t>(length), self->file_.file());
  if (written != static_cast<std::size_t>(length)) self->writeErrno_ = errno != 0 ? errno : EIO;
  return static_cast<int>(written);
}

void GifRecorder::Fail(const std::string& what) {
  if (failed()) return;
  failure_ = "cannot write " + path_ + ": " +
             (writeErrno_ != 0 ? std::string(std::strerror(writeErrno_)) : what);
  // Nothing more is written; the part written so far gives its room back.
  if (writeErrno_ == 0) writeErrno_ = EIO;
  // Closing the GIF may still send bytes, which Write now drops because writeErrno_ is set.
  Abandon();
}

void GifRecorder::Abandon() {
  if (gif_ != nullptr) {
    int ignored = 0;
    EGifCloseFile(gif_, &ignored);
    gif_ = nullptr;
  }
  file_.Discard();
}

void GifRecorder::Compose(const Display& display) {
  display.Render(frame_);
  Canvas& canvas = next_;
  canvas.pixels.assign(static_cast<std::size_t>(kGifWidth) * kGifHeight, 0);
  std::uint8_t highest = 0;
  for (std::uint8_t pixel : frame_.pixels) highest = std::max(highest, pixel);
  canvas.mapSize = highest < kSmallMapTransparent ? kSmallMapSize : kFullMapSize;
  canvas.colours.fill(0);
  // Entries past a small map's 16 stay 0, so palette changes there cannot make the map differ from
  // globalColours_.
  const int used = canvas.mapSize == kSmallMapSize ? kSmallMapTransparent : kFullMapSize;
  for (int i = 0; i < used; ++i) canvas.colours[i] = Colour8(frame_.palette[i]);

  const GifPlacement place = PlaceInGif(frame_.width, frame_.height);
  const int width = std::min(frame_.width, kGifWidth / place.scaleX);
  const int height = std::min(frame_.height, kGifHeight / place.scaleY);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = frame_.pixels.data() + static_cast<std::size_t>(y) * frame_.width;
    std::uint8_t* line = canvas.pixels.data() +
                         static_cast<std::size_t>(place.top + y * place.scaleY) * kGifWidth +
                         place.left;
    for (int x = 0; x < width; ++x) {
      std::fill_n(line + x * place.scaleX, place.scaleX, source[x]);
    }
    for (int copy = 1; copy < place.scaleY; ++copy) {
      std::copy_n(line, width * place.scaleX, line + copy * kGifWidth);
    }
  }
}

// Compares the colours seen, not the indices: a palette change on visible pixels counts, and a
// renumbered picture that looks the same does not. Both canvases must come from Compose, which
// gives them one size.
bool GifRecorder::Differs(const Canvas& a, const Canvas& b) const {
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.colours[a.pixels[i]] != b.colours[b.pixels[i]]) return true;
  }
  return false;
}

void GifRecorder::AddFrame(const Display& display, std::int64_t timeUs) {
  if (!open_ || failed()) return;
  // Kept from going back, and stored before the early returns, because Close lets the last picture
  // stand until this time.
  const std::int64_t hundredths = std::max(lastHundredths_, timeUs / kMicrosecondsPerHundredth);
  lastHundredths_ = hundredths;
  if (hasPending_ && display.generation() == generation_) return;
  generation_ = display.generation();
  Compose(display);
  if (hasPending_) {
    if (!Differs(next_, pending_)) return;
    // A picture that stood for less than a hundredth is replaced unseen.
    if (hundredths > pendingHundredths_) WritePending(hundredths);
    if (failed()) return;
  }
  // A picture replaced unseen never reaches shown_, which stays what the file holds. The buffer
  // left in next_ is old and is overwritten by the next Compose.
  std::swap(pending_, next_);
  pendingHundredths_ = hundredths;
  hasPending_ = true;
}

// For a picture that stood 150000 hundredths, the first frame takes 65535 and two holds take 65535
// and 18930.
void GifRecorder::WritePending(std::int64_t endHundredths) {
  std::int64_t delay = std::max<std::int64_t>(0, endHundredths - pendingHundredths_);
  WriteImage(pending_, static_cast<int>(std::min<std::int64_t>(delay, kMaxDelayHundredths)));
  // Comes before the holds, which repeat a pixel of shown_.
  std::swap(shown_, pending_);
  hasShown_ = true;
  hasPending_ = false;
  // A picture that stands longer than a frame's delay can say goes on in
  // one-pixel frames that change nothing.
  for (delay -= kMaxDelayHundredths; delay > 0 && !failed(); delay -= kMaxDelayHundredths) {
    WriteHold(static_cast<int>(std::min<std::int64_t>(delay, kMaxDelayHundredths)));
  }
}

void GifRecorder::WriteImage(const Canvas& canvas, int delay) {
  if (!hasShown_) {
    PutImage(0, 0, kGifWidth, kGifHeight, canvas, NO_TRANSPARENT_COLOR, delay);
    return;
  }
  // The rectangle of the pixels whose colour changed, and the attributes
  // they take, so an unused one can stand for "as before".
  Rectangle changed;
  std::array<bool, kFullMapSize> used{};
  for (int y = 0; y < kGifHeight; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * kGifWidth;
    for (int x = 0; x < kGifWidth; ++x) {
      const std::uint8_t now = canvas.pixels[row + x];
      if (canvas.colours[now] == shown_.colours[shown_.pixels[row + x]]) continue;
      used[now] = true;
      changed.left = std::min(changed.left, x);
      changed.right = std::max(changed.right, x);
      changed.top = std::min(changed.top, y);
      changed.bottom = y;
    }
  }
  // Happens when a picture gives way to another and returns within the same hundredth; one pixel
  // then carries the delay.
  if (changed.empty()) {
    PutImage(0, 0, 1, 1, canvas, NO_TRANSPARENT_COLOR, delay);
    return;
  }
  int transparent = NO_TRANSPARENT_COLOR;
  if (canvas.mapSize == kSmallMapSize) {
    transparent = kSmallMapTransparent;
  } else {
    // An attribute found only on unchanged pixels counts as free, as PutImage writes those pixels
    // as transparent.
    const auto unused = std::find(used.begin(), used.end(), false);
    if (unused != used.end()) transparent = static_cast<int>(unused - used.begin());
  }
  // Unchanged pixels keep their own attribute when no index is free: it
  // shows the same colour.
  PutImage(changed.left, changed.top, changed.right - changed.left + 1,
           changed.bottom - changed.top + 1, canvas, transparent, delay);
}

void GifRecorder::WriteHold(int delay) {
  PutImage(0, 0, 1, 1, shown_, NO_TRANSPARENT_COLOR, delay);
}

// Writes one frame cut from `canvas`. `transparent` may name an index only once shown_ holds a
// picture, because the pixels are then compared with it.
bool GifRecorder::PutImage(int left, int top, int width, int height, const Canvas& canvas,
                           int transparent, int delay) {
  std::array<GifColorType, kFullMapSize> colours{};
  for (int i = 0; i < canvas.mapSize; ++i) {
    colours[i].Red = static_cast<GifByteType>(canvas.colours[i] >> 16);
    colours[i].Green = static_cast<GifByteType>(canvas.colours[i] >> 8);
    colours[i].Blue = static_cast<GifByteType>(canvas.colours[i]);
  }
  // giflib makes maps only with a power of two entries, as 32 and 256 are.
  ColorMapObject* map = GifMakeMapObject(canvas.mapSize, colours.data());
  if (map == nullptr) {
    Fail("out of memory");
    return false;
  }
  bool ok = true;
  // The first picture's colours become the global map; later frames with the same ones need no map
  // of their own.
  if (globalMapSize_ == 0) {
    globalMapSize_ = canvas.mapSize;
    globalColours_ = canvas.colours;
    ok = EGifPutScreenDesc(gif_, kGifWidth, kGifHeight, kColourResolutionBits, 0, map) == GIF_OK;
  }
  const bool local = canvas.mapSize != globalMapSize_ || canvas.colours != globalColours_;

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay;
  control.TransparentColor = transparent;
  GifByteType extension[4] = {};
  const std::size_t extensionLength = EGifGCBToExtension(&control, extension);
  // giflib keeps a copy of the last frame's own colour map and drops it
  // unfreed when a frame comes without one, so it is freed here first.
  if (!local && gif_->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  ok = ok &&
       EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionLength),
                        extension) == GIF_OK &&
       EGifPutImageDesc(gif_, left, top, width, height, kInterlaced, local ? map : nullptr) ==
           GIF_OK;
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int y = top; ok && y < top + height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * kGifWidth;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t now = canvas.pixels[row + left + x];
      const bool same = transparent != NO_TRANSPARENT_COLOR &&
                        canvas.colours[now] == shown_.colours[shown_.pixels[row + left + x]];
      line[x] = same ? static_cast<GifPixelType>(transparent) : now;
    }
    ok = EGifPutLine(gif_, line.data(), width) == GIF_OK;
  }
  // giflib has made its own copies, so the map is freed on success and failure alike.
  GifFreeMapObject(map);
  // The text becomes a string before Fail runs, which closes gif_.
  if (!ok) Fail(GifErrorString(gif_->Error));
  return ok;
}

bool GifRecorder::Close(std::string& error) {
  if (!open_) {
    error = "no recording is open";
    return false;
  }
  open_ = false;
  if (!failed() && hasPending_) WritePending(std::max(lastHundredths_, pendingHundredths_));
  if (!failed() && globalMapSize_ == 0 &&
      EGifPutScreenDesc(gif_, kGifWidth, kGifHeight, kColourResolutionBits, 0, nullptr) != GIF_OK) {
    Fail(GifErrorString(gif_->Error));
  }
  if (!failed()) {
    int gifError = 0;
    const int closed = EGifCloseFile(gif_, &gifError);
    // Cleared before Fail, whose Abandon would otherwise close it a second time.
    gif_ = nullptr;
    if (closed != GIF_OK) Fail(GifErrorString(gifError));
  }
  // Comes after the close, which writes the GIF's last byte.
  if (!failed() && !file_.Commit(failure_, writeErrno_)) writeErrno_ = EIO;
  if (failed()) {
    error = failure_;
    Abandon();
    return false;
  }
  return true;
}

}  // namespace prismatollo
