#pragma once

// The 44-byte header put before CD audio that is copied from a disc into a
// file: PCM, 44100 Hz, 16 bits, stereo, little-endian as WAV files are.

#include <array>
#include <cstddef>
#include <cstdint>

namespace devlib {

constexpr std::size_t kWavHeaderSize = 44;
using WavHeader = std::array<std::uint8_t, kWavHeaderSize>;

void FillWavHeader(WavHeader& header, std::uint32_t dataLength);

// Through the file's own buffered Write, so the header lands in the same
// block stream as the audio after it.
template <class File>
bool WriteWavHeader(File& file, const WavHeader& header) {
  return file.Write(header.data(), static_cast<long>(header.size()));
}

}  // namespace devlib
