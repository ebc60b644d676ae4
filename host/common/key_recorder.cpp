#include "host/common/key_recorder.h"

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
  if (!file_.Open(path, error, OutputTarget::RegularFile)) return false;
  WriteLine("# " + std::string(kProgramVersion) + " key recording; replay it with: prismatollo " +
            HostChoice(HostKind::Headless) + " " + NameOf(Opt::KeysFile) + " FILE");
  WriteLine("clock:" + FormatClock(clockHundredths) + " count-us:" + std::to_string(countUs));
  if (failed()) {
    error = failure_;
    Abandon();
    return false;
  }
  return true;
}

void KeyRecorder::Record(const KeyString& key, std::int64_t timeUs) {
  if (!file_.isOpen() || failed()) return;
  // Rounded down: a hundredth is ten whole milliseconds, so the key stays
  // in the hundredth it reached the game in.
  const std::int64_t ms = std::max(lastMs_, timeUs / kMicrosecondsPerMillisecond);
  std::string line(1, '+');
  line.append(std::to_string(ms - lastMs_));
  lastMs_ = ms;
  const std::string item = KeyItem(key);
  // The wait comes first even when it is +0, so no line starts with a key
  // (a # first on a line would be a comment).
  if (item.empty()) {
    line.append("\n# a key with no script item, bytes ").append(Bytes(key));
  } else {
    line.append(1, ' ').append(item);
  }
  WriteLine(line);
}

void KeyRecorder::WriteLine(const std::string& line) {
  if (failed() || !file_.isOpen()) return;
  errno = 0;
  if (std::fputs(line.c_str(), file_.file()) < 0 || std::fputc('\n', file_.file()) == EOF) {
    Fail(errno != 0 ? errno : EIO);
  }
}

void KeyRecorder::Fail(int errorNumber) {
  if (failed()) return;
  failure_ = CannotWrite(path_, errorNumber);
  Abandon();  // nothing more is written; the part written gives its room back
}

void KeyRecorder::Abandon() {
  file_.Discard();
}

bool KeyRecorder::Close(std::string& error) {
  if (!file_.isOpen()) {
    error = failed() ? failure_ : "no recording is open";
    return false;
  }
  if (!file_.Commit(error)) {
    failure_ = error;
    return false;
  }
  return true;
}

}  // namespace prismatollo
