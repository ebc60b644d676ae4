#include "screens/presentation/order_form.h"

#include <array>
#include <string_view>

#include "platform/pc.h"

namespace prismatollo {

namespace {

// The donation form as it leaves the printer, one text per line.
constexpr std::array<std::string_view, 22> kOrderFormLines = {
    "                                Donation Form",
    "",
    "",
    " Name:________________________________________________________________",
    "",
    " Address:___________________________________________________Apt.______",
    "",
    " City:______________   Prov/State:____    Postal Code/Box #___________",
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
    "-----------------------------------------------------------------------------",
};

static_assert(kOrderFormLines[3].size() == 70);
static_assert(kOrderFormLines[5].size() == 70);
static_assert(kOrderFormLines[7].size() == 70);
static_assert(kOrderFormLines[21].size() == 77);

}  // namespace

Screen OrderForm(Pc& pc) {
  // A printer failure ends the run part way; the lines sent so far stay printed.
  for (std::string_view line : kOrderFormLines) pc.PrinterLine(line);
  return Screen::End;
}

}  // namespace prismatollo
