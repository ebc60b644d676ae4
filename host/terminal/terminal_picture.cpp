#include "host/terminal/terminal_picture.h"

#include <chafa.h>

#include <array>
#include <cstring>
#include <string_view>

namespace prismatollo {

namespace {

constexpr int kChafaThreads = 1;

// Sixels and kitty pictures are made without Chafa (terminal_image.h).
ChafaPixelMode PixelModeOf(PictureProtocol protocol) {
  return protocol == PictureProtocol::Iterm2 ? CHAFA_PIXEL_MODE_ITERM2 : CHAFA_PIXEL_MODE_SYMBOLS;
}

Rgb8 Unpack(guint32 packed) {
  return {static_cast<std::uint8_t>((packed >> 16) & 0xFF),
          static_cast<std::uint8_t>((packed >> 8) & 0xFF),
          static_cast<std::uint8_t>(packed & 0xFF)};
}

}  // namespace

PictureConverter::PictureConverter(const PictureLayout& layout, const TerminalSize& size,
                                   PictureProtocol protocol, CharacterSet characters) {
  // Chafa works in the game's own thread: a pool the machine's size, which
  // it would start for every picture, made the intro cost seven times the
  // CPU and create some 700 threads.
  chafa_set_n_threads(kChafaThreads);
  symbols_ = chafa_symbol_map_new();
  // Block symbols are beyond ASCII: a terminal that shows no more gets
  // each cell in one colour.
  chafa_symbol_map_add_by_tags(
      symbols_, characters == CharacterSet::Unicode
                    ? static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE)
                    : CHAFA_SYMBOL_TAG_SPACE);
  config_ = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config_, layout.columns, layout.rows);
  chafa_canvas_config_set_canvas_mode(config_, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(config_, PixelModeOf(protocol));
  // The palette's colours as they are: no dithering, no contrast boost.
  chafa_canvas_config_set_dither_mode(config_, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config_, FALSE);
  // Each cell in colours of the picture itself, not blends of them.
  chafa_canvas_config_set_color_extractor(config_, CHAFA_COLOR_EXTRACTOR_MEDIAN);
  chafa_canvas_config_set_symbol_map(config_, symbols_);
  if (protocol != PictureProtocol::Symbols && size.cellWidthPx > 0 && size.cellHeightPx > 0) {
    chafa_canvas_config_set_cell_geometry(config_, size.cellWidthPx, size.cellHeightPx);
  }
  canvas_ = chafa_canvas_new(config_);
  if (protocol != PictureProtocol::Symbols) {
    gchar** environment = g_get_environ();
    termInfo_ = chafa_term_db_detect(chafa_term_db_get_default(), environment);
    g_strfreev(environment);
    // Whatever the name suggests, the terminal has said it speaks the
    // protocol: take its sequences from the fallback where missing.
    ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    chafa_term_info_supplement(termInfo_, fallback);
    chafa_term_info_unref(fallback);
  }
}

PictureConverter::~PictureConverter() {
  if (termInfo_ != nullptr) chafa_term_info_unref(termInfo_);
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  if (config_ != nullptr) chafa_canvas_config_unref(config_);
  if (symbols_ != nullptr) chafa_symbol_map_unref(symbols_);
}

void PictureConverter::Draw(const Frame& frame) {
  std::array<std::uint32_t, 256> rgba{};
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    const Rgb8 c = ToRgb8(frame.palette[i]);
    const std::uint8_t bytes[4] = {c.red, c.green, c.blue, 0xFF};
    std::memcpy(&rgba[i], bytes, sizeof bytes);
  }
  rgba_.resize(frame.pixels.size() * 4);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    std::memcpy(&rgba_[i * 4], &rgba[frame.pixels[i]], 4);
  }
  chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba_.data(), frame.width,
                               frame.height, frame.width * 4);
}

TerminalCell PictureConverter::CellAt(int x, int y) const {
  gint foreground = 0;
  gint background = 0;
  chafa_canvas_get_colors_at(canvas_, x, y, &foreground, &background);
  char utf8[6];
  const gint length = g_unichar_to_utf8(chafa_canvas_get_char_at(canvas_, x, y), utf8);
  return MakeCell(std::string_view(utf8, static_cast<std::size_t>(length > 4 ? 4 : length)),
                  Unpack(static_cast<guint32>(foreground)),
                  Unpack(static_cast<guint32>(background)));
}

void PictureConverter::AppendPrinted(std::string& out) const {
  if (termInfo_ == nullptr) return;
  GString* printed = chafa_canvas_print(canvas_, termInfo_);
  out.append(printed->str, printed->len);
  g_string_free(printed, TRUE);
}

}  // namespace prismatollo
