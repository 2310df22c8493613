// Moves a CD's worth of 2352-byte audio blocks from a memory stream through
// the write buffer to a consumer that takes whole blocks the way the writer
// does, and compares the rate with a plain memcpy loop over the same bytes.
// The recorder needs 52 × 176400 bytes per second at most; the ring must keep
// far ahead of that.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/value_bag.h"
#include "engine/streams/memory_stream.h"
#include "engine/write/write_buffer.h"
#include "zelk/object_impl.h"

namespace {

using zelk::IMessageSource;
using zelk::MessageKind;
using zelk::Operation;
using zelk::Phase;
using zelk::ProgressKind;

constexpr uint32_t kBlock = 2352;
constexpr uint64_t kBytes = 700'000'000 / kBlock * kBlock;
constexpr uint32_t kRingBytes = 16 * 1024 * 1024;  // what the wizard asks for
constexpr uint32_t kMaxRead = 65536 / kBlock;
constexpr double kWriteRate52x = 52.0 * 176400;

// Takes every report the way a client that filters nothing would be handed
// them, bag included, and drops it.
class CountingSource final : public zelk::Object<IMessageSource, zelk::kIdMessageSource> {
 public:
  void SetKindFiltered(MessageKind, bool) override {}
  bool IsKindFiltered(MessageKind) override { return false; }
  bool IsMessageFiltered(int32_t) override { return false; }
  void ReportMessage(Operation, Phase, int32_t, zelk::IValueBag*) override { ++reports; }
  void ReportProgress(ProgressKind, int32_t) override {}
  void ReportBuffer(int32_t, int32_t) override {}
  bool QueryAbort(ProgressKind) override { return false; }
  zelk::IValueBag* CreateParams() override { return zelk::MakeValueBag().detach(); }
  uint64_t reports = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A consumer that looks at what it gets, so the copy cannot be optimised away.
uint64_t Consume(const uint8_t* p, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; i += kBlock)
    sum += p[i];
  return sum;
}

}  // namespace

int main() {
  std::vector<uint8_t> source_bytes(kBytes);
  for (uint64_t i = 0; i < kBytes; ++i)
    source_bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 13));
  std::vector<uint8_t> dest(kMaxRead * kBlock);

  // Baseline: the same bytes, the same 27-block pieces, plain memcpy.
  auto t0 = std::chrono::steady_clock::now();
  uint64_t baseline_sum = 0;
  for (uint64_t at = 0; at < kBytes; at += dest.size()) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(dest.size(), kBytes - at));
    std::memcpy(dest.data(), source_bytes.data() + at, n);
    baseline_sum += Consume(dest.data(), n);
  }
  const double baseline_s = Seconds(t0);

  auto source = zelk::adopt(new CountingSource);
  auto stream = zelk::MakeMemoryStream(source.get(), source_bytes.data(), kBytes);
  auto buffer = zelk::MakeWriteBuffer(source.get(), kRingBytes / kBlock, kBlock, kMaxRead);
  if (!stream || !buffer) {
    std::fprintf(stderr, "cannot set up the write buffer\n");
    return 1;
  }
  t0 = std::chrono::steady_clock::now();
  buffer->AddStream(stream.get(), zelk::kPadToBlock);
  buffer->LockMemory();
  buffer->Fill(nullptr);
  buffer->AsyncFillBuffer();
  uint64_t moved = 0;
  uint64_t buffer_sum = 0;
  while (!buffer->IsEmpty()) {
    uint32_t n = 0;
    if (!buffer->Read(dest.data(), &n))
      break;
    if (n > 0) {
      moved += uint64_t{n} * kBlock;
      buffer_sum += Consume(dest.data(), n * kBlock);
    } else if (buffer->IsFillFinished()) {
      break;
    } else {
      buffer->WaitForData();
    }
  }
  const double buffer_s = Seconds(t0);
  buffer->Stop();
  buffer->UnlockMemory();

  const double mb = kBytes / 1e6;
  std::printf("write buffer: %.0f MB in %.3f s = %.0f MB/s (%llu reports)\n", mb, buffer_s,
              mb / buffer_s, static_cast<unsigned long long>(source->reports));
  std::printf("memcpy loop : %.0f MB in %.3f s = %.0f MB/s\n", mb, baseline_s, mb / baseline_s);
  std::printf("ratio buffer/memcpy: %.2f\n", baseline_s / buffer_s);
  std::printf("buffer rate / 52x writing rate (9.2 MB/s): %.0fx\n",
              kBytes / buffer_s / kWriteRate52x);
  std::printf("= write_buffer | ring throughput / memcpy loop | %.2f |\n", baseline_s / buffer_s);
  std::printf("= write_buffer | ring throughput / 52x writing rate | %.0f |\n",
              kBytes / buffer_s / kWriteRate52x);
  if (moved != kBytes || buffer_sum != baseline_sum) {
    std::fprintf(stderr, "data mismatch: moved %llu of %llu bytes\n",
                 static_cast<unsigned long long>(moved), static_cast<unsigned long long>(kBytes));
    return 1;
  }
  return 0;
}
