/*
 * Appends the trace as lines of text, flushing after each. Nearly all events go through Line,
 * which does nothing without a file, so callers need not ask first. The flag idleTraced_ folds
 * repeated idle calls into one line until another event is written.
 */
#include "host/window/window_trace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace prismatollo {

bool WindowTrace::Open(const std::string& path, std::int64_t startEpochUs, std::string& error) {
  file_.reset(std::fopen(path.c_str(), "a"));
  if (file_ == nullptr) {
    error = "cannot write the trace file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::fprintf(file_.get(), "open %lld\n", static_cast<long long>(startEpochUs));
  std::fflush(file_.get());
  return true;
}

void WindowTrace::Renderer(const char* name, bool vsync, std::int64_t framePeriodUs) {
  if (file_ == nullptr) return;
  std::fprintf(file_.get(), "renderer %s%s %lld us\n", name != nullptr ? name : "?",
               vsync ? " vsync" : "", static_cast<long long>(framePeriodUs));
  std::fflush(file_.get());
}

void WindowTrace::Present(std::int64_t timeUs, std::uint64_t generation) {
  Line("present", timeUs, &generation);
}

void WindowTrace::Key(std::int64_t timeUs) {
  Line("key", timeUs, nullptr);
}

void WindowTrace::Wait(const char* what, std::int64_t fromUs, std::int64_t untilUs) {
  // Line takes an unsigned value, so a negative time must become 0 here: -5 would print as
  // 18446744073709551611.
  const auto until = static_cast<std::uint64_t>(std::max<std::int64_t>(untilUs, 0));
  Line(what, fromUs, &until);
}

void WindowTrace::Idle(std::int64_t timeUs) {
  if (file_ == nullptr || idleTraced_) return;
  Line("idle", timeUs, nullptr);
  // Set after Line, which clears it.
  idleTraced_ = true;
}

// Line would end the stretch of waiting, so the flag is saved and put back; the next Idle then
// stays silent.
void WindowTrace::Rest(std::int64_t timeUs) {
  const bool idle = idleTraced_;
  Line("rest", timeUs, nullptr);
  idleTraced_ = idle;
}

void WindowTrace::End(std::int64_t timeUs) {
  Line("end", timeUs, nullptr);
}

void WindowTrace::Line(const char* what, std::int64_t timeUs, const std::uint64_t* value) {
  if (file_ == nullptr) return;
  idleTraced_ = false;
  std::fprintf(file_.get(), "%s %lld", what, static_cast<long long>(timeUs));
  if (value != nullptr) {
    std::fprintf(file_.get(), " %llu", static_cast<unsigned long long>(*value));
  }
  std::fputc('\n', file_.get());
  std::fflush(file_.get());  // the run may end by a signal at any moment
}

}  // namespace prismatollo
