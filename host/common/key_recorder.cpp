#include "host/common/key_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/common/key_script.h"
#include "host/common/options.h"
#include "host/common/output_file.h"
#include "host/common/setting_values.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

std::string Bytes(const KeyString& key) {
  std::string bytes;
  for (char c : key.view()) {
    if (!bytes.empty()) bytes += ' ';
    bytes += std::to_string(static_cast<unsigned char>(c));
  }
  return bytes;
}

}  // namespace

KeyRecorder::~KeyRecorder() {
  Abandon();
}

bool KeyRecorder::Open(const std::string& path, std::int64_t clockHundredths, std::int64_t countUs,
                       std::string& error) {
  Abandon();
  path_ = path;
  failure_.clear();
  lastMs_ = 0;
  const std::string where = "cannot write " + path + ": ";
  const int fd = CreateRegularFileBeside(path, temporaryPath_, error);
  if (fd < 0) return false;
  if ((file_ = ::fdopen(fd, "w")) == nullptr) {
    error = where + std::strerror(errno);
    ::close(fd);
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    return false;
  }
  WriteLine("# " + std::string(kProgramVersion) +
            " key recording; replay it with: prismatollo --host headless --keys-file FILE");
  WriteLine("clock:" + FormatClock(clockHundredths) + " count-us:" + std::to_string(countUs));
  if (failed()) {
    error = failure_;
    Abandon();
    return false;
  }
  return true;
}

void KeyRecorder::Record(const KeyString& key, std::int64_t timeUs) {
  if (file_ == nullptr || failed()) return;
  // Rounded down: a hundredth is ten whole milliseconds, so the key stays
  // in the hundredth it reached the game in.
  const std::int64_t ms = std::max(lastMs_, timeUs / kMicrosecondsPerMillisecond);
  const std::string wait = "+" + std::to_string(ms - lastMs_);
  lastMs_ = ms;
  const std::string item = KeyItem(key);
  // The wait comes first even when it is +0, so no line starts with a key
  // (a # first on a line would be a comment).
  WriteLine(item.empty() ? wait + "\n# a key with no script item, bytes " + Bytes(key)
                         : wait + " " + item);
}

void KeyRecorder::WriteLine(const std::string& line) {
  if (failed()) return;
  errno = 0;
  if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF) {
    Fail(errno != 0 ? errno : EIO);
  }
}

void KeyRecorder::Fail(int errorNumber) {
  if (failed()) return;
  failure_ = "cannot write " + path_ + ": " + std::strerror(errorNumber);
  Abandon();  // nothing more is written; the part written gives its room back
}

void KeyRecorder::Abandon() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporaryPath_.empty()) {
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
  }
}

bool KeyRecorder::Close(std::string& error) {
  if (file_ == nullptr) {
    error = failed() ? failure_ : "no recording is open";
    return false;
  }
  int errorNumber = 0;
  if (std::fflush(file_) != 0) errorNumber = errno != 0 ? errno : EIO;
  if (errorNumber == 0 && ::fsync(::fileno(file_)) != 0) errorNumber = errno;
  if (std::fclose(file_) != 0 && errorNumber == 0) errorNumber = errno != 0 ? errno : EIO;
  file_ = nullptr;
  if (errorNumber == 0 && std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    errorNumber = errno;
  }
  if (errorNumber != 0) {
    Fail(errorNumber);
    error = failure_;
    return false;
  }
  temporaryPath_.clear();
  return true;
}

}  // namespace prismatollo
