/*
 * Opens ALSA, else the null sink, passing done by copy first because the fallback needs it too.
 */
#include "platform/pcm/pcm_output.h"

namespace platform {

std::unique_ptr<PcmOutput> OpenPcmOutput(const PcmFormat& format, PcmDoneFn done) {
  if (auto alsa = OpenAlsaPcmOutput(format, done))
    return alsa;
  return OpenNullPcmOutput(format, std::move(done));
}

}  // namespace platform
