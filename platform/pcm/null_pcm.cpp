/*
 * Stands in for a sound device by sleeping on the worker thread for as long as each buffer would
 * play.
 */
#include <algorithm>

#include "platform/clock.h"
#include "platform/pcm/pcm_worker.h"

namespace platform {
namespace {

// Short slices, so that a reset interrupts a buffer within a few ms.
constexpr uint64_t kSliceMs = 10;

class NullPcmOutput final : public PcmWorker {
 public:
  NullPcmOutput(const PcmFormat& format, PcmDoneFn done) : PcmWorker(format, std::move(done)) {
    Start();
  }
  ~NullPcmOutput() override { Close(); }

 private:
  void Play(const uint8_t*, size_t size) override {
    const uint64_t bps = std::max<uint64_t>(format().BytesPerSecond(), 1);
    // At 176400 bytes per second, 17640 bytes last 17640 * 1000 / 176400 = 100 ms.
    const uint64_t end = NowMs() + size * 1000 / bps;
    // The test now < end keeps end - now from wrapping below zero.
    for (uint64_t now = NowMs(); !interrupted() && now < end; now = NowMs())
      SleepMs(static_cast<uint32_t>(std::min(kSliceMs, end - now)));
  }
};

}  // namespace

std::unique_ptr<PcmOutput> OpenNullPcmOutput(const PcmFormat& format, PcmDoneFn done) {
  return std::make_unique<NullPcmOutput>(format, std::move(done));
}

}  // namespace platform
