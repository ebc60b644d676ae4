/*
 * Builds the expected form as a list of lines and joins them into one string of bytes, for an
 * exact comparison with the printed output.
 */
#include "support/expected_order_form.h"

#include <vector>

namespace prismatollo::test {

namespace {
std::string Underscores(std::size_t n) {
  return std::string(n, '_');
}
}  // namespace

std::string ExpectedOrderForm() {
  // The three lines to fill in are each 70 characters wide: 6 + 64 for the name, 9 + 51 + 4 + 6
  // for the address.
  const std::vector<std::string> lines = {
      std::string(32, ' ') + "Donation Form",
      "",
      "",
      " Name:" + Underscores(64),
      "",
      " Address:" + Underscores(51) + "Apt." + Underscores(6),
      "",
      " City:" + Underscores(14) + "   Prov/State:" + Underscores(4) + "    Postal Code/Box #" +
          Underscores(11),
      "",
      " Size Disk Drive:  (check one)",
      "",
      "   3.5HD [ ]     3.5DD [ ]     5.25HD [ ]    5.25DD [ ]",
      "",
      "",
      " Send to:",
      "",
      "        Talen Ostervand",
      "        1234 Spectrum Lane",
      "        Halifax, Nova Scotia",
      "        B3H 0A0",
      "",
      std::string(77, '-'),
  };
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace prismatollo::test
