// Feeds arbitrary bytes to the MP3 decoder as a file: creation, the length
// analysis and decoding through the conversion to CD audio.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/streams/memory_stream.h"
#include "wizard/audio/convert2cda.h"
#include "wizard/audio/mp3_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX)
    return 0;
  auto file = zelk::MakeMemoryStream(nullptr, data, static_cast<uint32_t>(size));
  auto mp3 = zelk::adopt(tesmond::MakeMp3DecoderFactory()->CreateStream(file.get()));
  if (!mp3 || mp3->HasError())
    return 0;
  const bool analysed = mp3->Analyze(nullptr, nullptr);
  auto cd = zelk::adopt(tesmond::MakeConvert2CdaFactory()->Create3(mp3.get()));
  if (cd->HasError() || !cd->Analyze(nullptr, nullptr))
    return 0;
  std::vector<uint8_t> buffer(65536);
  uint64_t total = 0;
  while (!cd->IsEOF()) {
    uint32_t got = 0;
    tesmond::AudioFormat format{};
    if (!cd->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got, &format))
      break;
    total += got;
  }
  // Decoding never delivers more than the analysis found.
  if (analysed && total > cd->GetLength())
    __builtin_trap();
  return 0;
}
