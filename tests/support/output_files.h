// Reads back the files a run writes (screenshots and recordings), so tests
// can check what a user would get.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prismatollo::test {

struct Rgb8 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb8&) const = default;
};

struct PngPicture {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colorType = 0;                 // PNG_COLOR_TYPE_*
  std::vector<Rgb8> palette;         // the PLTE chunk
  std::vector<std::uint8_t> pixels;  // width * height palette indices
};

// nullopt when the file is missing or not a readable 8-bit indexed PNG;
// `error` then says why.
std::optional<PngPicture> ReadIndexedPng(const std::string& path, std::string* error = nullptr);

struct WavRecording {
  std::string riff, wave, fmt, data;  // the chunk tags as found
  std::uint32_t riffSize = 0;
  std::uint32_t fmtSize = 0;
  int format = 0;  // 1: PCM
  int channels = 0;
  std::uint32_t sampleRateHz = 0;
  std::uint32_t byteRate = 0;
  int blockAlign = 0;
  int bitsPerSample = 0;
  std::uint32_t dataSize = 0;
  std::vector<std::int16_t> samples;
};

// Reads a canonical 44-byte-header PCM WAV file; nullopt when it is missing
// or shorter than its header says.
std::optional<WavRecording> ReadWav(const std::string& path);

// A file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// The lines of a text, without their line ends; a last line without one
// still counts.
std::vector<std::string> Lines(const std::string& text);

}  // namespace prismatollo::test
