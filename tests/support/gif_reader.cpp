/*
 * Provides both sides of a picture comparison: what a GIF file shows after each frame, and what it
 * ought to show for a given Frame. ReadGif decodes the file with giflib and keeps one running
 * picture; Lay paints each image onto it, and a copy is stored with that frame. GifPictureOf works
 * from the palette and pixels of the Frame instead, scaling and placing them in the GIF's area.
 * Both give rows from the top in the same packed colours.
 */
#include "support/gif_reader.h"

#include <gif_lib.h>

#include "host/common/gif_recorder.h"

namespace prismatollo::test {

namespace {

std::uint32_t Pack(const GifColorType& colour) {
  return static_cast<std::uint32_t>(colour.Red) << 16 |
         static_cast<std::uint32_t>(colour.Green) << 8 | colour.Blue;
}

// Lays `image` over `picture`, leaving its transparent pixels alone.
bool Lay(const GifFileType& gif, const SavedImage& image, int transparent,
         std::vector<std::uint32_t>& picture) {
  const GifImageDesc& desc = image.ImageDesc;
  // An image's own colour map takes precedence over the file's global one.
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif.SColorMap;
  // Checked before any pixel is written, as it keeps the indexing of `picture` in range: in a
  // picture 320 wide, an image at 300 may be 20 wide but not 21.
  if (map == nullptr || desc.Left + desc.Width > gif.SWidth ||
      desc.Top + desc.Height > gif.SHeight) {
    return false;
  }
  for (int y = 0; y < desc.Height; ++y) {
    for (int x = 0; x < desc.Width; ++x) {
      const int index = image.RasterBits[static_cast<std::size_t>(y) * desc.Width + x];
      // Tested before the range check, since a transparent index needs no colour in the map. With
      // no transparency the value is -1, which no index equals.
      if (index == transparent) continue;
      if (index >= map->ColorCount) return false;
      picture[static_cast<std::size_t>(desc.Top + y) * gif.SWidth + desc.Left + x] =
          Pack(map->Colors[index]);
    }
  }
  return true;
}

}  // namespace

std::optional<GifRead> ReadGif(const std::string& path, std::string* error) {
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (gif == nullptr) {
    if (error != nullptr) *error = GifErrorString(code);
    return std::nullopt;
  }
  // Loads all images into memory at once; after a failure the file must still be closed.
  if (DGifSlurp(gif) != GIF_OK) {
    if (error != nullptr) *error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &code);
    return std::nullopt;
  }
  GifRead read;
  read.width = gif->SWidth;
  read.height = gif->SHeight;
  read.globalMap = gif->SColorMap != nullptr;
  // Starts black, so what no frame has covered yet reads as 0.
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(read.width) * read.height, 0);
  bool ok = true;
  for (int i = 0; ok && i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    // Set beforehand because giflib leaves the block as it is when the image has no graphics
    // control extension.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    GifFrameRead frame;
    frame.left = image.ImageDesc.Left;
    frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    frame.delayHundredths = control.DelayTime;
    frame.transparent = control.TransparentColor;
    frame.localMap = image.ImageDesc.ColorMap != nullptr;
    ok = Lay(*gif, image, control.TransparentColor, picture);
    // A copy, because the next frame paints over the same running picture.
    frame.picture = picture;
    read.frames.push_back(std::move(frame));
  }
  DGifCloseFile(gif, &code);
  if (!ok) {
    if (error != nullptr) *error = "a frame lies outside the picture or names a missing colour";
    return std::nullopt;
  }
  return read;
}

std::vector<std::uint32_t> GifPictureOf(const Frame& frame) {
  std::vector<std::uint32_t> colours(256);
  for (int i = 0; i < 256; ++i) {
    const Rgb6& level = frame.palette[i];
    colours[i] = static_cast<std::uint32_t>(DacLevelTo8Bit(level.red)) << 16 |
                 static_cast<std::uint32_t>(DacLevelTo8Bit(level.green)) << 8 |
                 DacLevelTo8Bit(level.blue);
  }
  // The area around the placed frame takes colour 0 of the frame's palette.
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(kGifWidth) * kGifHeight, colours[0]);
  const GifPlacement place = PlaceInGif(frame.width, frame.height);
  for (int y = 0; y < frame.height * place.scaleY; ++y) {
    for (int x = 0; x < frame.width * place.scaleX; ++x) {
      // Dividing repeats each source pixel: with a scaleY of 2, output rows 6 and 7 both read row
      // 3.
      const std::uint8_t attribute =
          frame.pixels[static_cast<std::size_t>(y / place.scaleY) * frame.width + x / place.scaleX];
      picture[static_cast<std::size_t>(place.top + y) * kGifWidth + place.left + x] =
          colours[attribute];
    }
  }
  return picture;
}

}  // namespace prismatollo::test
