// The program entry of the browser build: the settings from the page's
// address, then runs one after another, each started afresh by the page's
// "Play again".
#include <string>

#include "app/screen_loop.h"
#include "host/web/address_settings.h"
#include "host/web/web_host.h"
#include "platform/pc.h"

namespace {

constexpr int kBadSettingStatus = 2;  // as a bad command-line option
// The page keeps what reaches this device (see web_page.js).
constexpr const char* kPrinterDevice = "/dev/lpt1";

}  // namespace

int main() {
  using namespace prismatollo;
  const AddressReading reading = ReadAddressSettings(WebHost::AddressQuery());
  if (!reading.ok) {
    WebHost::RefuseSettings(reading.error, kBadSettingStatus);
    return kBadSettingStatus;
  }
  WebHost host(reading.settings);
  PcSettings settings;
  settings.countUs = reading.settings.countUs;
  settings.printer = kPrinterDevice;
  for (;;) {
    Pc pc(host, settings);
    host.BeginRun(pc.display());
    const int status = RunProgram(pc);  // catches the host's ProgramEnd itself
    host.EndRun(status, pc.display());
  }
}
