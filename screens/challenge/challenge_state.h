#pragma once

#include <string>

#include "platform/keyboard.h"

namespace prismatollo {

// The current challenge, written by Challenge and read by the verdict.
struct ChallengeState {
  int red = 0;  // the player's levels, 0 to 63
  int green = 0;
  int blue = 0;
  int targetRed = 0;  // the disc's levels, 1 to 60
  int targetGreen = 0;
  int targetBlue = 0;
  int blueBarTop = 0;  // pixel row of each bar's top, 419 to 479
  int redBarTop = 0;
  int greenBarTop = 0;
  KeyString challengeKey;
};

}  // namespace prismatollo
