// Feeds arbitrary bytes to the WAV decoder as a file: the header walk, then
// every read to the end, a reset and a second pass.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/streams/memory_stream.h"
#include "wizard/audio/wav_decoder.h"

namespace {

// The bytes of one pass; a pass never delivers more than the stream's length.
uint64_t ReadPass(tesmond::IAudioStream* wav, std::vector<uint8_t>& buffer) {
  uint64_t total = 0;
  while (!wav->IsEOF()) {
    uint32_t got = 0;
    tesmond::AudioFormat format{};
    if (!wav->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got, &format))
      break;
    total += got;
    if (got == 0)
      break;
  }
  if (total > wav->GetLength())
    __builtin_trap();
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX)
    return 0;
  auto file = zelk::MakeMemoryStream(nullptr, data, static_cast<uint32_t>(size));
  auto wav = zelk::adopt(tesmond::MakeWavDecoderFactory()->CreateStream(file.get()));
  if (!wav)
    return 0;
  // A file that is taken holds audio, no more than the file's bytes.
  if (wav->HasError())
    return 0;
  if (wav->GetLength() == 0 || wav->GetLength() > size)
    __builtin_trap();
  std::vector<uint8_t> buffer(4099);
  const uint64_t first = ReadPass(wav.get(), buffer);
  // The file does not change between passes, so neither does what it gives.
  if (wav->Reset() && ReadPass(wav.get(), buffer) != first)
    __builtin_trap();
  return 0;
}
