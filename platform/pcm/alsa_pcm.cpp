#include <alsa/asoundlib.h>

#include <algorithm>

#include "platform/pcm/pcm_worker.h"

namespace platform {
namespace {

// Room for a quarter second in the device; writes go in tenths of a second so
// that a reset interrupts within one of them.
constexpr unsigned kLatencyUs = 250000;
constexpr snd_pcm_uframes_t kChunkFrames = 4410;

// alsa-lib prints to stderr on every failed open (no card on this machine is
// the usual case); the null sink takes over quietly instead.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

class AlsaPcmOutput final : public PcmWorker {
 public:
  AlsaPcmOutput(snd_pcm_t* pcm, const PcmFormat& format, PcmDoneFn done)
      : PcmWorker(format, std::move(done)), pcm_(pcm) {
    Start();
  }
  ~AlsaPcmOutput() override { Close(); }

 private:
  void Play(const uint8_t* data, size_t size) override {
    const size_t frameBytes = format().channels * (format().bitsPerSample / 8u);
    snd_pcm_uframes_t left = size / frameBytes;
    while (left > 0 && !interrupted()) {
      const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, std::min(left, kChunkFrames));
      if (n < 0) {
        // An underrun or a suspend is recovered from; anything else ends the
        // buffer, which then counts as played.
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0)
          return;
        continue;
      }
      data += static_cast<size_t>(n) * frameBytes;
      left -= static_cast<snd_pcm_uframes_t>(n);
    }
  }

  void Drop() override {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }

  void Release() override {
    if (pcm_)
      snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }

  snd_pcm_t* pcm_;
};

}  // namespace

std::unique_ptr<PcmOutput> OpenAlsaPcmOutput(const PcmFormat& format, PcmDoneFn done) {
  if (format.bitsPerSample != 16)
    return nullptr;
  snd_lib_error_set_handler(QuietAlsaErrors);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
    return nullptr;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                         format.sampleRate, 1, kLatencyUs) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaPcmOutput>(pcm, format, std::move(done));
}

}  // namespace platform
