#include "host/common/screen_text.h"

#include <optional>

namespace prismatollo {

std::string ScreenText(const Display& display) {
  std::string text;
  for (int row = 1; row <= display.rows(); ++row) {
    const std::size_t rowStart = text.size();
    std::size_t rowEnd = rowStart;  // after the row's last character that is not a blank
    for (int column = 1; column <= display.columns(); ++column) {
      const std::optional<TextCell> cell = display.TextAt(row, column);
      const char character =
          cell && cell->character != 0 ? static_cast<char>(cell->character) : ' ';
      text += character;
      if (character != ' ') rowEnd = text.size();
    }
    text.resize(rowEnd);
    text += '\n';
  }
  return text;
}

}  // namespace prismatollo
