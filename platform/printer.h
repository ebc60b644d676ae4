// The first parallel port ("LPT1").
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace prismatollo {

// How the port waits for a printer that is slow to take a line or, for a
// spooler, slow to finish.
struct PrinterWaits {
  // A printer that takes nothing for this long is "not ready" (error 24).
  std::int64_t timeoutMs = 30000;
  // Readable once the run is to stop; -1 when nothing can ask for that.
  int stopFd = -1;
  // Called when a wait is cut short by `stopFd` or by a signal: throws to
  // end the run when it is to stop, returns otherwise.
  std::function<void()> endIfStopped;
};

// Where LPT1 prints: a file or device opened for appending, or a command
// ("|lp") that the lines are piped to. Opened on first use; a printout that
// is a regular file is locked from then until the port closes, so runs
// printing into it at once append whole forms one after the other.
class Printer {
 public:
  explicit Printer(std::string destination, PrinterWaits waits = {});
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Sends the text's bytes, then 13 and 10. A failure raises the matching
  // fatal error (24, 25, 27, 57 or 68); lines already sent stay printed.
  // A stop while the printer is slow leaves the lines sent so far with it
  // and ends the run at once, through `endIfStopped`.
  void PrinterLine(std::string_view text);

  // Closes the port; a spooler that exits with failure, or whose result
  // cannot be known, raises error 25. A stop while the spooler finishes
  // leaves it to finish alone and ends the run at once.
  void Close();

  const std::string& destination() const { return destination_; }

 private:
  void Open();
  void OpenSpooler(const std::string& command);
  void OpenFile();
  // Takes the printout's lock within the time-out, else raises error 24.
  void LockPrintout();
  // Writes every byte or raises the error that stopped it.
  void WriteAll(const char* bytes, std::size_t count);
  // Waits until the port takes more; false when it has taken nothing
  // since `lastTaken` for the time-out.
  bool WaitUntilWritable(std::chrono::steady_clock::time_point lastTaken);
  // The spooler's exit status, as waitpid gives it; -1 when it is unknown.
  int WaitForSpooler();
  // A wait was cut short: when the run is to stop, lets go of the port and
  // the spooler without waiting and ends the run.
  void StopIfAsked();
  // Whether releasing the port waits for the spooler and judges its
  // result, or leaves it to finish alone (the run ends anyway).
  enum class SpoolerResult { WaitFor, Ignore };
  // Releases the port (and with it the printout's lock); 0, or the error
  // number that closing met (25 when a spooler ended with failure).
  int Release(SpoolerResult result = SpoolerResult::WaitFor);

  std::string destination_;
  PrinterWaits waits_;
  std::string line_;  // the line being sent, reused
  int fd_ = -1;
  int childPid_ = -1;
};

}  // namespace prismatollo
