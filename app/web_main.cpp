// The program entry of the browser build: the settings from the page's
// address, then runs one after another, each started afresh by the page's
// "Play again".
#include <string>

#include "app/screen_loop.h"
#include "host/web/address_settings.h"
#include "host/web/page_protocol.h"
#include "host/web/web_host.h"
#include "platform/pc.h"

int main() {
  using namespace prismatollo;
  WebHost::GiveWay();  // the wasm's start and the program's in tasks of their own
  const AddressReading reading = ReadAddressSettings(WebHost::AddressQuery());
  if (!reading.ok) {
    WebHost::RefuseSettings(reading.error, page_protocol::kExitBadSetting);
    return page_protocol::kExitBadSetting;
  }
  WebHost host(reading.settings);
  PcSettings settings;
  settings.countUs = reading.settings.countUs;
  settings.printer = page_protocol::kPrinterDevice;  // the page keeps what it prints
  for (;;) {
    Pc pc(host, settings);
    host.BeginRun(pc.display());
    const int status = RunProgram(pc);  // catches the host's ProgramEnd itself
    host.EndRun(status, pc.display());
  }
}
