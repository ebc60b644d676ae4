#include "platform/pc.h"

#include <string>

#include "platform/host.h"

namespace prismatollo {

namespace {
// Where the report says the program failed: the module's code segment and
// an offset per error, so that the same fault always reads the same.
constexpr unsigned kReportSegment = 0x1F4C;
constexpr unsigned kReportOffsetBase = 0x0100;
// How long the report stands before typed-ahead keys are dropped.
constexpr std::int64_t kReportPauseUs = 500'000;

// A number in upper-case hexadecimal, at least four digits, zeros in front.
void AppendHex4(std::string& text, unsigned value) {
  constexpr const char* kDigits = "0123456789ABCDEF";
  int digits = 4;
  while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
  while (digits-- > 0) text += kDigits[(value >> (4 * digits)) & 0xF];
}
}  // namespace

Pc::Pc(Host& host, PcSettings settings, PrinterWaits printerWaits)
    : host_(host),
      settings_(std::move(settings)),
      printer_(settings_.printer, std::move(printerWaits)) {
  tones_.reserve(64);
}

Pc::~Pc() = default;

KeyString Pc::PollKey() {
  host_.PumpInput(keys_);
  KeyString key = keys_.Pop();
  if (key.empty()) host_.Idle(display_, keys_);
  return key;
}

void Pc::Delay(long counts) {
  if (counts <= 0) return;
  host_.WaitUntil(host_.NowUs() + counts * settings_.countUs, display_, keys_);
}

void Pc::PlayMusic(std::string_view music) {
  tones_.clear();
  music_.Translate(music, tones_);
  if (!tones_.empty()) host_.PlayTones(tones_, display_, keys_);
}

void Pc::PrinterLine(std::string_view text) {
  printer_.PrinterLine(text);
}

void Pc::SeedFromClock() {
  random_.Seed(static_cast<std::uint32_t>(host_.TimeOfDayHundredths()));
}

float Pc::RandomUnit() {
  return random_.Next();
}

void Pc::EndProgram() {
  printer_.Close();
  host_.Shutdown(display_);
}

std::int64_t Pc::NowUs() {
  return host_.NowUs();
}

void Pc::ReportFatalError(const FatalError& error) {
  std::string line(ErrorMessage(error.code()));
  line += " in ";
  line += "module ";
  line += "PRISMATO";
  line += " at address ";
  AppendHex4(line, kReportSegment);
  line += ':';
  AppendHex4(line, kReportOffsetBase + 16u * static_cast<unsigned>(error.number()));

  display_.PrintText("", TextEnd::NewLine);
  display_.PrintText(line, TextEnd::NewLine);
  display_.PrintText("", TextEnd::NewLine);
  display_.PrintText("Hit any key to return to system", TextEnd::SameLine);

  host_.WaitUntil(host_.NowUs() + kReportPauseUs, display_, keys_);
  host_.PumpInput(keys_);
  keys_.Clear();
  while (PollKey().empty()) {
  }
  display_.PrintText("", TextEnd::NewLine);
}

}  // namespace prismatollo
