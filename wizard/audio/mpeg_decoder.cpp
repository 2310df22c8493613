#include "wizard/audio/mpeg_decoder.h"

#include <mpg123.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace tesmond {

struct MpegDecoder {
  mpg123_handle* handle = nullptr;
  MpegCallbacks callbacks{};
  void* context = nullptr;
  // libmpg123 takes a failed read for the end of the input; the decoder
  // reports it as the error it is.
  bool inputFailed = false;
  // The format of what decoding delivers now, and of the piece delivered
  // last. A piece ends where the format changes: libmpg123 hands out the
  // bytes before a change together with the notice of it.
  MpegOutputFormat current{};
  MpegOutputFormat delivered{};
  // Room for one decoded frame at most: the pass without output decodes
  // through the very same call as the pass with output, so both count alike.
  std::vector<unsigned char> scratch = std::vector<unsigned char>(4608);
};

namespace {

// Bounds the calls when libmpg123 keeps announcing a new format.
constexpr int kMaxFormatChanges = 16;

ssize_t ReadInput(void* handle, void* buffer, size_t size) {
  auto* decoder = static_cast<MpegDecoder*>(handle);
  const uint32_t want = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  const int64_t got = decoder->callbacks.read(decoder->context, buffer, want);
  if (got < 0) {
    decoder->inputFailed = true;
    return -1;
  }
  return static_cast<ssize_t>(got);
}

off_t SeekInput(void* handle, off_t offset, int whence) {
  auto* decoder = static_cast<MpegDecoder*>(handle);
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<int64_t>(decoder->callbacks.getPosition(decoder->context));
  } else if (whence == SEEK_END) {
    base = static_cast<int64_t>(decoder->callbacks.getLength(decoder->context));
  } else if (whence != SEEK_SET) {
    return -1;
  }
  const int64_t target = base + static_cast<int64_t>(offset);
  if (target < 0 || target > static_cast<int64_t>(UINT32_MAX))
    return -1;
  if (!decoder->callbacks.seek(decoder->context, static_cast<uint32_t>(target)))
    return -1;
  return static_cast<off_t>(target);
}

bool InitLibrary() {
  static const bool ok = mpg123_init() == MPG123_OK;
  return ok;
}

int32_t ResultOf(int status) {
  switch (status) {
    case MPG123_OK:
      return kMpegMore;
    case MPG123_DONE:
      return kMpegEnd;
    default:
      return kMpegError;
  }
}

// Never clears libmpg123's notice of a new format, which marks where the
// pieces of one format end.
bool QueryFormat(mpg123_handle* handle, MpegOutputFormat* format) {
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat2(handle, &rate, &channels, &encoding, 0) != MPG123_OK || rate <= 0) {
    return false;
  }
  *format = {16, static_cast<uint32_t>(rate), static_cast<uint32_t>(channels)};
  return true;
}

int32_t DecodeInto(MpegDecoder* decoder, void* buffer, uint32_t size, uint32_t* decoded) {
  *decoded = 0;
  if (!decoder || !decoder->handle)
    return kMpegError;
  size_t done = 0;
  int status = MPG123_NEW_FORMAT;
  for (int i = 0; i < kMaxFormatChanges && status == MPG123_NEW_FORMAT && done == 0; ++i) {
    status = mpg123_read(decoder->handle, static_cast<unsigned char*>(buffer), size, &done);
    if (status == MPG123_NEW_FORMAT) {
      decoder->delivered = decoder->current;
      QueryFormat(decoder->handle, &decoder->current);
      if (done == 0)
        decoder->delivered = decoder->current;
    } else {
      decoder->delivered = decoder->current;
    }
  }
  *decoded = static_cast<uint32_t>(done);
  if (decoder->inputFailed)
    return kMpegError;
  if (status == MPG123_NEW_FORMAT)
    return kMpegMore;
  // No frame within the resync limit: what follows is no MPEG audio (a tag
  // the library does not know, a damaged stretch), so the audio ends here, as
  // it does for the mpg123 program.
  if (status == MPG123_ERR && mpg123_errcode(decoder->handle) == MPG123_RESYNC_FAIL)
    return kMpegEnd;
  return ResultOf(status);
}

}  // namespace

int32_t MpegCreate(MpegDecoder** out, const MpegCallbacks* callbacks, void* context) {
  *out = nullptr;
  if (!callbacks || !InitLibrary())
    return -1;
  auto* decoder = new MpegDecoder;
  decoder->callbacks = *callbacks;
  decoder->context = context;
  int error = MPG123_OK;
  decoder->handle = mpg123_new(nullptr, &error);
  bool ok = decoder->handle != nullptr;
  ok = ok && mpg123_param(decoder->handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0) == MPG123_OK;
  ok = ok && mpg123_format_none(decoder->handle) == MPG123_OK;
  if (ok) {
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) {
      mpg123_format(decoder->handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
  }
  ok = ok &&
       mpg123_replace_reader_handle(decoder->handle, ReadInput, SeekInput, nullptr) == MPG123_OK;
  ok = ok && mpg123_open_handle(decoder->handle, decoder) == MPG123_OK;
  if (ok && QueryFormat(decoder->handle, &decoder->current))
    decoder->delivered = decoder->current;
  if (!ok) {
    MpegDestroy(decoder);
    return -1;
  }
  *out = decoder;
  return 0;
}

void MpegDestroy(MpegDecoder* decoder) {
  if (!decoder)
    return;
  if (decoder->handle) {
    mpg123_close(decoder->handle);
    mpg123_delete(decoder->handle);
  }
  delete decoder;
}

int32_t MpegDecode(MpegDecoder* decoder, void* buffer, uint32_t size, uint32_t* decoded) {
  return DecodeInto(decoder, buffer, size, decoded);
}

int32_t MpegDecodeNoOutput(MpegDecoder* decoder, uint32_t* decoded) {
  if (!decoder) {
    *decoded = 0;
    return kMpegError;
  }
  return DecodeInto(decoder, decoder->scratch.data(),
                    static_cast<uint32_t>(decoder->scratch.size()), decoded);
}

int32_t MpegGetDuration(MpegDecoder* decoder, int64_t* durationMs) {
  *durationMs = -1;
  if (!decoder || !decoder->handle)
    return -1;
  MpegOutputFormat format{};
  if (!QueryFormat(decoder->handle, &format))
    return -1;
  // Without a header frame that counts the frames, libmpg123 guesses the
  // length from the file's size and the first frame's bit rate: a file of
  // variable bit rate, or one behind a large tag, would show a length far
  // from what it plays. Counting the frames reads only their headers; where
  // that fails the guess stays.
  mpg123_scan(decoder->handle);
  const off_t samples = mpg123_length(decoder->handle);
  if (samples < 0)
    return -1;
  *durationMs = static_cast<int64_t>(samples) * 1000 / format.sampleRate;
  return 0;
}

int32_t MpegGetOutputFormat(MpegDecoder* decoder, MpegOutputFormat* format) {
  if (!decoder || decoder->delivered.sampleRate == 0)
    return -1;
  *format = decoder->delivered;
  return 0;
}

}  // namespace tesmond
