// The program entry: the command line, the host it names, the run and its
// outputs.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/screen_loop.h"
#include "host/common/options.h"
#include "host/common/program_host.h"
#include "host/common/run_outputs.h"
#include "host/common/signals.h"
#include "host/headless/headless_host.h"
#include "platform/pc.h"
#ifdef PRISMATOLLO_HAS_WINDOW
#include "host/window/window_host.h"
#endif
#ifdef PRISMATOLLO_HAS_TERMINAL
#include "host/terminal/terminal_host.h"
#endif

namespace prismatollo {

namespace {

constexpr int kNoHostStatus = 1;       // the chosen host could not be opened
constexpr int kNotWrittenStatus = 1;   // the help or version could not be written
constexpr int kUnexpectedStatus = 70;  // an internal fault (EX_SOFTWARE)

// What the line saying a host cannot be opened suggests.
enum class Hint { None, TryHeadless };

// How a stop signal ends the run while a host opens. A host whose opening
// may block where no wait sees a stop signal (a display that never
// answers), and changes nothing a stop would leave behind, ends at once;
// one that takes over something it must give back ends at its first wait.
enum class StopWhileOpening { AtOnce, AtFirstWait };

// The hosts this program can run on. A new host adds its folder and a row.
struct HostEntry {
  HostKind kind;
  HostOpener open;
  Hint hint;  // what to try when it cannot be opened
  StopWhileOpening stop;
};

constexpr HostEntry kHosts[] = {
#ifdef PRISMATOLLO_HAS_WINDOW
    {HostKind::Window, OpenWindow, Hint::TryHeadless, StopWhileOpening::AtOnce},
#endif
    {HostKind::Headless, OpenHeadless, Hint::None, StopWhileOpening::AtOnce},
#ifdef PRISMATOLLO_HAS_TERMINAL
    // Its reasons name the other hosts. It takes over the terminal as it
    // opens, so a stop waits for its first wait, which gives the terminal back.
    {HostKind::Terminal, OpenTerminal, Hint::None, StopWhileOpening::AtFirstWait},
#endif
};

PcSettings SettingsFrom(const Options& options) {
  PcSettings settings;
  settings.countUs = options.countUs;
  settings.printer = options.printer;
  return settings;
}

// The printer waits for a slow printer no longer than the options say,
// and never past a stop signal.
PrinterWaits PrinterWaitsFrom(const Options& options) {
  PrinterWaits waits;
  waits.timeoutMs = options.printerTimeoutMs;
  waits.stopFd = StopSignalWakeFd();
  waits.endIfStopped = EndRunOnStopSignal;
  return waits;
}

const HostEntry* FindHost(HostKind kind) {
  for (const HostEntry& entry : kHosts) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

int Run(const Options& options) {
  const HostEntry* entry = FindHost(options.host);
  if (entry == nullptr) {
    SayError("this build has no " + std::string(HostNameOf(options.host)) + " host; use " +
             HostChoice(HostKind::Headless));
    return kNoHostStatus;
  }
  RunOutputs outputs;
  HostOpening opening;
  if (entry->stop == StopWhileOpening::AtOnce) {
    const StopAtOnce stopAtOnce;
    opening = entry->open(options, outputs);
  } else {
    opening = entry->open(options, outputs);
  }
  if (opening.host == nullptr) {
    std::string line = opening.reason;
    if (entry->hint == Hint::TryHeadless) line += "; try " + HostChoice(HostKind::Headless);
    SayError(line);
    return kNoHostStatus;
  }
  int status = 0;
  {
    Pc pc(*opening.host, SettingsFrom(options), PrinterWaitsFrom(options));
    status = RunProgram(pc);
    // A stop signal that came while no host was waiting (the printer's
    // spooler finishing, say) still decides how the run ended.
    if (status == 0 && PendingStopSignal() != 0) status = StatusForSignal(PendingStopSignal());
    if (!options.screenshot.empty()) outputs.Screenshot(options.screenshot, pc.display());
  }
  opening.host->Ended(status);
  opening.host->Finish(outputs);
  return outputs.Status(status);
}

// The help, the version or a command-line error; a help that cannot be
// written is an error too.
int Answer(const CommandLine& commandLine) {
  std::fputs(commandLine.error.c_str(), stderr);
  if (commandLine.output.empty()) return commandLine.exitStatus;
  const bool written = std::fputs(commandLine.output.c_str(), stdout) >= 0;
  if (std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0) {
    return commandLine.exitStatus;
  }
  SayError(std::string("cannot write to standard output: ") +
           std::strerror(errno != 0 ? errno : EIO));
  return kNotWrittenStatus;
}

int Main(int argc, char** argv) {
  SettleProcess();
  const CommandLine commandLine = ParseCommandLine(argc, argv);
  if (!commandLine.run) return Answer(commandLine);
  InstallStopSignals();
  return Run(commandLine.options);
}

}  // namespace

}  // namespace prismatollo

int main(int argc, char** argv) {
  try {
    return prismatollo::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "prismatollo: internal error: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "prismatollo: internal error\n");
  }
  return prismatollo::kUnexpectedStatus;
}
