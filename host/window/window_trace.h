// The window host's developer trace (--trace FILE): one line per event,
// a word and a time in microseconds since the host opened, for the
// benchmarks and the window tests:
//   open EPOCH, renderer NAME [vsync] PERIOD us, present TIME GENERATION,
//   key TIME, wait FROM UNTIL, tones FROM UNTIL, idle TIME, rest TIME, end TIME.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace prismatollo {

class WindowTrace {
 public:
  // Starts the file (appending) with its open line; false, with a plain
  // reason, when it cannot be written.
  bool Open(const std::string& path, std::int64_t startEpochUs, std::string& error);

  bool on() const { return file_ != nullptr; }

  void Renderer(const char* name, bool vsync, std::int64_t framePeriodUs);
  void Present(std::int64_t timeUs, std::uint64_t generation);
  void Key(std::int64_t timeUs);
  // A wait (a pause, or music) that lasts from `fromUs` until `untilUs`.
  void Wait(const char* what, std::int64_t fromUs, std::int64_t untilUs);
  // The host waits for a key: one line for each stretch of waiting.
  void Idle(std::int64_t timeUs);
  // The speaker's device was given back while the game waits in silence;
  // the stretch of waiting goes on (no second idle line).
  void Rest(std::int64_t timeUs);
  // The run is over and its files are written: what follows is only the
  // window going and the process ending.
  void End(std::int64_t timeUs);

 private:
  void Line(const char* what, std::int64_t timeUs, const std::uint64_t* value);

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  bool idleTraced_ = false;
};

}  // namespace prismatollo
