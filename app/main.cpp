// The program entry: the command line, the host, the run and its outputs.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/screen_loop.h"
#include "host/headless_host.h"
#include "host/options.h"
#include "host/png_writer.h"
#include "host/signals.h"
#include "host/wav_writer.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#ifdef PRISMATOLLO_HAS_WINDOW
#include "host/window_host.h"
#endif

namespace prismatollo {

namespace {

constexpr int kOutputFailedStatus = 1;  // the run went on, but a file was not written
constexpr int kNoHostStatus = 1;        // no window could be opened
constexpr int kUnexpectedStatus = 70;   // an internal fault (EX_SOFTWARE)
constexpr double kMicrosecondsPerSecond = 1e6;

void SayError(const std::string& line) {
  std::fprintf(stderr, "prismatollo: %s\n", line.c_str());
}

PcSettings SettingsFrom(const Options& options) {
  PcSettings settings;
  settings.countUs = options.countUs;
  settings.printer = options.printer;
  return settings;
}

// Files written during and after a run. A file that cannot be written is
// reported at once; the run goes on and ends with status 1.
class Outputs {
 public:
  void Screenshot(const std::string& path, const Display& display) {
    display.Render(frame_);
    std::string error;
    if (!WriteIndexedPng(path, frame_, error)) Failed(error);
  }

  void Recording(const std::string& path, const HeadlessHost& host, std::int64_t endUs) {
    std::string error;
    if (!WriteSpeakerWav(path, host.tones(), endUs, error)) Failed(error);
  }

  int Status(int runStatus) const {
    return runStatus == 0 && failed_ ? kOutputFailedStatus : runStatus;
  }

 private:
  void Failed(const std::string& error) {
    SayError(error);
    failed_ = true;
  }

  Frame frame_;  // reused by every screenshot
  bool failed_ = false;
};

// Runs the screens; a ProgramEnd that escapes the loop still ends the run
// with its status.
int RunScreens(Pc& pc) {
  int status = 0;
  try {
    status = RunProgram(pc);
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  // A stop signal that came while no host was waiting (the printer's
  // spooler finishing, say) still decides how the run ended.
  if (status == 0 && PendingStopSignal() != 0) status = 128 + PendingStopSignal();
  return status;
}

int RunHeadless(const Options& options) {
  HeadlessHost host(options.keys, options.clockHundredths);
  Outputs outputs;
  host.SetShotHandler([&outputs](const std::string& file, const Display& display) {
    outputs.Screenshot(file, display);
  });
  int status = 0;
  {
    Pc pc(host, SettingsFrom(options));
    status = RunScreens(pc);
    if (!options.screenshot.empty()) outputs.Screenshot(options.screenshot, pc.display());
  }
  if (!options.wav.empty()) outputs.Recording(options.wav, host, host.NowUs());
  if (host.keysRanOut()) {
    std::fprintf(stderr, "prismatollo: the keys ran out after %.2f s of virtual time\n",
                 static_cast<double>(host.NowUs()) / kMicrosecondsPerSecond);
  }
  return outputs.Status(status);
}

int RunWindow(const Options& options) {
#ifdef PRISMATOLLO_HAS_WINDOW
  WindowOptions windowOptions;
  windowOptions.fullscreen = options.fullscreen;
  windowOptions.mute = options.mute;
  windowOptions.traceFile = options.trace;
  std::string error;
  std::unique_ptr<Host> host = OpenWindowHost(windowOptions, error);
  if (host == nullptr) {
    if (error.empty()) error = "no display available";
    if (error.find("--host headless") == std::string::npos) error += "; try --host headless";
    if (error.starts_with("prismatollo: ")) error.erase(0, 13);
    SayError(error);
    return kNoHostStatus;
  }
  Outputs outputs;
  Pc pc(*host, SettingsFrom(options));
  const int status = RunScreens(pc);
  if (!options.screenshot.empty()) outputs.Screenshot(options.screenshot, pc.display());
  return outputs.Status(status);
#else
  (void)options;
  SayError("this build has no window host; use --host headless");
  return kNoHostStatus;
#endif
}

int Main(int argc, char** argv) {
  const CommandLine commandLine = ParseCommandLine(argc, argv);
  if (!commandLine.run) {
    std::fputs(commandLine.output.c_str(), stdout);
    std::fputs(commandLine.error.c_str(), stderr);
    return commandLine.exitStatus;
  }
  InstallStopSignals();
  const Options& options = commandLine.options;
  return options.host == HostKind::Headless ? RunHeadless(options) : RunWindow(options);
}

}  // namespace

}  // namespace prismatollo

int main(int argc, char** argv) {
  try {
    return prismatollo::Main(argc, argv);
  } catch (const prismatollo::ProgramEnd& end) {
    return end.status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "prismatollo: internal error: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "prismatollo: internal error\n");
  }
  return prismatollo::kUnexpectedStatus;
}
