#include "host/common/screen_text.h"

#include <optional>

namespace prismatollo {

std::string ScreenText(const Display& display) {
  // Room for every cell and each row's new line at once, written in place:
  // growing the text a character at a time costs a browser build a call
  // out and back for each of them.
  const int columns = display.columns();
  std::string text(
      static_cast<std::size_t>(display.rows()) * (static_cast<std::size_t>(columns) + 1), ' ');
  std::size_t end = 0;
  for (int row = 1; row <= display.rows(); ++row) {
    std::size_t rowEnd = end;  // after the row's last character that is not a blank
    for (int column = 1; column <= columns; ++column) {
      const std::optional<TextCell> cell = display.TextAt(row, column);
      const char character =
          cell && cell->character != 0 ? static_cast<char>(cell->character) : ' ';
      text[end++] = character;
      if (character != ' ') rowEnd = end;
    }
    end = rowEnd;
    text[end++] = '\n';
  }
  text.resize(end);
  return text;
}

}  // namespace prismatollo
