// Screenshots: a Frame as an 8-bit indexed PNG.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"

namespace prismatollo {

// Writes `frame` to `path`: its pixels are the attributes, its 256-entry
// palette the frame's palette. Returns false and sets `error` to a
// one-line reason when the file cannot be written.
bool WriteIndexedPng(const std::string& path, const Frame& frame, std::string& error);

}  // namespace prismatollo
