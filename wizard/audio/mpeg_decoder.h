// A small MPEG audio decoding layer over libmpg123: a decoder reads its input
// through the caller's callbacks and delivers signed 16-bit PCM in pieces,
// with or without output, answering "more", "end" or an error.
#pragma once

#include <cstdint>

namespace tesmond {

enum MpegResult : int32_t {
  kMpegMore = 0,
  kMpegEnd = 1,
  kMpegError = 2,
};

// Each callback gets the caller's context first.
struct MpegCallbacks {
  // Bytes read, 0 at the end, -1 after an error.
  int64_t (*read)(void* context, void* buffer, uint32_t size);
  // 1 when the input now stands at position, else 0.
  int32_t (*seek)(void* context, uint32_t position);
  uint64_t (*getLength)(void* context);
  uint64_t (*getPosition)(void* context);
};

struct MpegOutputFormat {
  uint32_t bitsPerSample;  // always 16
  uint32_t sampleRate;
  uint32_t channels;
};

struct MpegDecoder;

// 0 on success, with *decoder to be destroyed by MpegDestroy.
int32_t MpegCreate(MpegDecoder** decoder, const MpegCallbacks* callbacks, void* context);
void MpegDestroy(MpegDecoder* decoder);
// The next piece into buffer (at most size bytes); an MpegResult.
int32_t MpegDecode(MpegDecoder* decoder, void* buffer, uint32_t size, uint32_t* decoded);
// The next piece, counted but not delivered; the same bytes MpegDecode gives.
int32_t MpegDecodeNoOutput(MpegDecoder* decoder, uint32_t* decoded);
// Duration before decoding, from the stream's header or estimated from its
// size; -1 when unknown. 0 on success.
int32_t MpegGetDuration(MpegDecoder* decoder, int64_t* durationMs);
// The format of the piece decoded last (before any, of the stream's start);
// a piece never spans a change of format. 0 on success.
int32_t MpegGetOutputFormat(MpegDecoder* decoder, MpegOutputFormat* format);

// The entry points above as one table: the MP3 decoder calls the library
// through it, and a test can put a scripted decoder in its place.
struct MpegDecoderApi {
  int32_t (*create)(MpegDecoder** decoder, const MpegCallbacks* callbacks, void* context);
  void (*destroy)(MpegDecoder* decoder);
  int32_t (*decode)(MpegDecoder* decoder, void* buffer, uint32_t size, uint32_t* decoded);
  int32_t (*decodeNoOutput)(MpegDecoder* decoder, uint32_t* decoded);
  int32_t (*getDuration)(MpegDecoder* decoder, int64_t* durationMs);
  int32_t (*getOutputFormat)(MpegDecoder* decoder, MpegOutputFormat* format);
};

inline constexpr MpegDecoderApi kMpegDecoderApi{
    MpegCreate, MpegDestroy, MpegDecode, MpegDecodeNoOutput, MpegGetDuration, MpegGetOutputFormat};

}  // namespace tesmond
