// The first parallel port ("LPT1").
#pragma once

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

  std::string destination_;
  int fd_ = -1;
  int childPid_ = -1;
};

}  // namespace prismatollo
