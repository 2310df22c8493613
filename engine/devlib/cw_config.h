#pragma once

// The configuration record that GetConfig fills from a unit's mode data and
// SetConfig applies back. Every recorder family reads and writes only the
// fields its own commands need; the adapter sets the speed, the simulation
// flag and the track's block size, audio flag, mode and number here.

#include <cstdint>

namespace devlib {

// Speed codes. The ATAPI families also use the even factors 8 to 40 as codes
// of their own value.
inline constexpr uint16_t kSpeedSingle = 0;
inline constexpr uint16_t kSpeedDouble = 1;
inline constexpr uint16_t kSpeedQuad = 2;
inline constexpr uint16_t kSpeedSix = 6;
inline constexpr uint16_t kSpeedUnknown = 0xFFFF;

// The speed code of a write speed factor. Single, double and quadruple speed
// have codes of their own; every other factor is its own code, those that no
// code names (odd ones, those above 40, 99 for the unit's fastest) included,
// so that a speed handed through the configuration comes back as chosen
// instead of as some slower one. Factor 0 is no speed.
constexpr uint16_t SpeedCodeOfFactor(uint16_t factor) {
  switch (factor) {
    case 0:
      return kSpeedUnknown;
    case 1:
      return kSpeedSingle;
    case 2:
      return kSpeedDouble;
    case 4:
      return kSpeedQuad;
    default:
      return factor;
  }
}

// The factor of a speed code; 0 for an unknown speed.
constexpr uint16_t FactorOfSpeedCode(uint16_t code) {
  switch (code) {
    case kSpeedSingle:
      return 1;
    case kSpeedDouble:
      return 2;
    case kSpeedQuad:
      return 4;
    case kSpeedUnknown:
      return 0;
    default:
      return code;
  }
}

// mediumFlags[kMediumAudioFlag] is set to 1 by the adapter for an audio track.
inline constexpr int kMediumAudioFlag = 1;
// trackBytes[kTrackNumberByte] carries the track number set by the adapter.
inline constexpr int kTrackNumberByte = 5;

struct CwConfig {
  uint16_t speed = 0;
  uint8_t testWrite = 0;  // 1: simulation, the laser stays off
  uint16_t blockSize = 0;
  uint8_t dataForm = 0;
  uint8_t mediumFlags[4] = {};
  int16_t trackMode = 0;
  uint8_t trackBytes[13] = {};
  uint16_t pauseSeconds = 0;  // several families write pauseSeconds * 75 frames
  uint8_t lastByte = 0;
};

}  // namespace devlib
