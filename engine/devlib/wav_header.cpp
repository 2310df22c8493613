/*
 * Builds the RIFF/WAVE header field by field, low byte first by shifting, so the result is the
 * same whatever the byte order of the host.
 */
#include "engine/devlib/wav_header.h"

#include <cstring>

namespace devlib {
namespace {

constexpr std::uint32_t kSampleRate = 44100;
constexpr std::uint16_t kChannels = 2;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;

void PutLE16(std::uint8_t* destination, std::uint16_t value) {
  destination[0] = static_cast<std::uint8_t>(value);
  destination[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLE32(std::uint8_t* destination, std::uint32_t value) {
  PutLE16(destination, static_cast<std::uint16_t>(value));
  PutLE16(destination + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

void FillWavHeader(WavHeader& header, std::uint32_t dataLength) {
  std::uint8_t* h = header.data();
  std::memcpy(h + 0, "RIFF", 4);
  // The RIFF size leaves out its own eight bytes, so the other 36 header bytes are added to the
  // audio: 1000 bytes of audio give 1036.
  PutLE32(h + 4, dataLength + 36);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  PutLE32(h + 16, 16);
  PutLE16(h + 20, 1);  // PCM
  PutLE16(h + 22, kChannels);
  PutLE32(h + 24, kSampleRate);
  // Bytes per second: 44100 frames of 4 bytes make 176400.
  PutLE32(h + 28, kSampleRate * kBlockAlign);
  PutLE16(h + 32, kBlockAlign);
  PutLE16(h + 34, kBitsPerSample);
  std::memcpy(h + 36, "data", 4);
  PutLE32(h + 40, dataLength);
}

}  // namespace devlib
