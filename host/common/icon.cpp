#include "host/common/icon.h"

#include <algorithm>
#include <cstddef>

#include "platform/display.h"

namespace prismatollo {

namespace {

// The picture is drawn in mode 12 and the square between these columns is
// kept: the disc in its middle, the bars under it.
constexpr int kPictureLeft = 80;
constexpr int kPictureSide = 480;
constexpr Point kDiscCentre{320, 196};
constexpr int kDiscRadius = 150;
constexpr int kMaxIconSize = 512;
constexpr int kSamplesPerAxis = 8;  // each icon pixel averages 8 x 8 points of the picture
constexpr std::uint8_t kOpaque = 255;

// The attributes, as the challenge uses them.
constexpr int kInside = 0;
constexpr int kBackground = 1;
constexpr int kOutline = 3;
constexpr int kDisc = 5;
constexpr int kBlue = 6;
constexpr int kGreen = 7;
constexpr int kRed = 8;

// One level bar: its frame's columns and how far up it is filled.
struct Bar {
  int left;
  int right;
  int top;
  int attribute;
};

constexpr int kFrameTop = 372;
constexpr int kFrameBottom = 470;
constexpr Bar kBars[] = {
    {155, 235, 410, kBlue},
    {280, 360, 385, kRed},
    {405, 485, 430, kGreen},
};

void DrawPicture(Display& display) {
  display.SetScreenMode(ScreenMode::Vga640x480);
  display.SetPaletteEntry(kBackground, PaletteValue(12, 22, 44));
  display.FloodFill({0, 0}, kBackground);
  display.SetPaletteEntry(kDisc, PaletteValue(60, 42, 12));
  display.DrawCircle(kDiscCentre, kDiscRadius, kDisc);
  display.FloodFill(kDiscCentre, kDisc);
  display.SetPaletteEntry(kOutline, PaletteValue(63, 63, 63));
  display.SetPaletteEntry(kBlue, PaletteValue(0, 0, 63));
  display.SetPaletteEntry(kGreen, PaletteValue(0, 63, 0));
  display.SetPaletteEntry(kRed, PaletteValue(63, 0, 0));
  for (const Bar& bar : kBars) {
    display.DrawBox({bar.left, kFrameTop}, {bar.right, kFrameBottom}, kOutline);
    display.FillBox({bar.left + 1, kFrameTop + 1}, {bar.right - 1, kFrameBottom - 1}, kInside);
    display.FillBox({bar.left + 1, bar.top}, {bar.right - 1, kFrameBottom - 1}, bar.attribute);
  }
}

// The picture's point for sample `sample` of icon pixel `pixel` along one
// axis: the samples stand evenly inside the pixel's share of the picture.
int PictureCoordinate(int pixel, int sample, int size) {
  return ((pixel * kSamplesPerAxis + sample) * 2 + 1) * kPictureSide / (size * kSamplesPerAxis * 2);
}

}  // namespace

std::vector<std::uint8_t> DrawIcon(int size) {
  size = std::clamp(size, 1, kMaxIconSize);
  Display display;
  DrawPicture(display);
  Frame frame;
  display.Render(frame);

  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  constexpr int kSamples = kSamplesPerAxis * kSamplesPerAxis;
  std::size_t at = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int sum[3] = {0, 0, 0};
      for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
        const std::size_t row =
            static_cast<std::size_t>(PictureCoordinate(y, sy, size)) * frame.width;
        for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
          const int column = kPictureLeft + PictureCoordinate(x, sx, size);
          const Rgb6& colour = frame.palette[frame.pixels[row + column]];
          sum[0] += DacLevelTo8Bit(colour.red);
          sum[1] += DacLevelTo8Bit(colour.green);
          sum[2] += DacLevelTo8Bit(colour.blue);
        }
      }
      for (int channel : sum) {
        rgba[at++] = static_cast<std::uint8_t>((channel + kSamples / 2) / kSamples);
      }
      rgba[at++] = kOpaque;
    }
  }
  return rgba;
}

}  // namespace prismatollo
