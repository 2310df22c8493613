// Sound output in place of waveOut: a device opened for one PCM format takes
// buffers one after another and tells, for each, when it is done with it.
// Notices come on the output's own thread, in queueing order; a caller with a
// window thread queues them over to it. Reset hands back every buffer not yet
// played (each with its notice, as waveOutReset does) and Close ends the
// output's thread, so no notice comes after Close returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

struct PcmFormat {
  uint32_t sampleRate = 44100;
  uint16_t channels = 2;
  uint16_t bitsPerSample = 16;

  uint32_t BytesPerSecond() const { return sampleRate * channels * (bitsPerSample / 8u); }
};

// Called once per queued buffer with the id it was queued with.
using PcmDoneFn = std::function<void(uint32_t id)>;

class PcmOutput {
 public:
  virtual ~PcmOutput() = default;
  // The bytes stay the caller's and must stay valid until their notice.
  virtual bool Queue(const uint8_t* data, size_t size, uint32_t id) = 0;
  // Stops at once; every buffer still queued gets its notice before Reset
  // returns.
  virtual void Reset() = 0;
  // Reset, then the device is given up. Idempotent; the destructor closes.
  virtual void Close() = 0;
};

// A sink that plays nothing but takes as long as a device would: each buffer
// is held for its playing time on the injectable clock, so a preview paces
// itself and ends the same way with no sound card (and in tests).
std::unique_ptr<PcmOutput> OpenNullPcmOutput(const PcmFormat& format, PcmDoneFn done);

// The default ALSA device, or null when none opens with the format.
std::unique_ptr<PcmOutput> OpenAlsaPcmOutput(const PcmFormat& format, PcmDoneFn done);

// ALSA when a device opens, the null sink otherwise.
std::unique_ptr<PcmOutput> OpenPcmOutput(const PcmFormat& format, PcmDoneFn done);

}  // namespace platform
