// Feeds arbitrary bytes to the WAV decoder as a file, and what it accepts
// through the conversion to CD audio.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/streams/memory_stream.h"
#include "wizard/audio/convert2cda.h"
#include "wizard/audio/wav_decoder.h"

namespace {

// A header may claim gigabytes that are then padded with zeros; a few
// megabytes show all there is to see.
constexpr uint64_t kMaxOutputBytes = 1u << 20;

void Drain(tesmond::IAudioStream* stream) {
  std::vector<uint8_t> buffer(65536);
  uint64_t total = 0;
  while (total < kMaxOutputBytes && !stream->IsEOF()) {
    uint32_t got = 0;
    tesmond::AudioFormat format{};
    if (!stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got, &format))
      break;
    total += got;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX)
    return 0;
  auto file = zelk::MakeMemoryStream(nullptr, data, static_cast<uint32_t>(size));
  auto wav = zelk::adopt(tesmond::MakeWavDecoderFactory()->CreateStream(file.get()));
  if (!wav || wav->HasError())
    return 0;
  Drain(wav.get());
  if (!wav->Reset())
    return 0;
  auto cd = zelk::adopt(tesmond::MakeConvert2CdaFactory()->Create3(wav.get()));
  if (cd->HasError())
    return 0;
  if (wav->GetLength() <= kMaxOutputBytes)
    cd->Analyze(nullptr, nullptr);
  Drain(cd.get());
  return 0;
}
