// The first parallel port ("LPT1").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace prismatollo {

// Where LPT1 prints: a file or device opened for appending, or a command
// ("|lp") that the lines are piped to. Opened on first use.
class Printer {
 public:
  explicit Printer(std::string destination);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Sends the text's bytes, then 13 and 10. A failure raises the matching
  // fatal error (24, 25, 27, 57 or 68); lines already sent stay printed.
  void PrinterLine(std::string_view text);

  // Closes the port; a spooler that exits with failure raises error 25.
  void Close();

  const std::string& destination() const { return destination_; }

 private:
  void Open();
  void OpenSpooler(const std::string& command);
  void OpenFile();
  // Writes every byte or raises the error that stopped it.
  void WriteAll(const char* bytes, std::size_t count);
  // Releases the port; 0, or the error number that closing met (25 when a
  // spooler ended with failure).
  int Release();

  std::string destination_;
  std::string line_;  // the line being sent, reused
  int fd_ = -1;
  int childPid_ = -1;
};

}  // namespace prismatollo
