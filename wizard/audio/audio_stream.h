// The wizard's audio stream interfaces between the engine's file stream and
// the engine's block stream. They are also the contract with the optional
// codec plug-in library, so the order of the virtual functions is binding:
// never insert, move or remove one.
#pragma once

#include <cstdint>

#include "zelk/istreams.h"
#include "zelk/object.h"

namespace tesmond {

enum AudioInterfaceId : int32_t {
  kIdAudioStream = 10000,
  kIdFilterFactory = 10001,
  kIdDecoderFactory = 10002,
  kIdEncoderFactory = 10003,
  kIdCdAudioStream = 10004,
};

struct AudioFormat {
  uint32_t channels;        // 1 or 2
  uint32_t bytesPerSample;  // 1 or 2
  uint32_t sampleRate;      // Hz
};

// The format of CD audio, which every track ends up in.
inline constexpr AudioFormat kCdAudioFormat{2, 2, 44100};

// Called with a fraction between 0 and 1; false asks the caller to stop. The
// context is pointer-sized so that it can carry the caller's own object.
using ProgressCallback = bool (*)(void* context, float fraction);

class IAudioStream : public zelk::IObject {
 public:
  // Up to size bytes of interleaved little-endian PCM and their format; a
  // null buffer consumes the bytes without delivering them.
  virtual bool Read(void* buffer, uint32_t size, uint32_t* got, AudioFormat* format) = 0;
  // Consumes the next piece, whose size is the stream's own choice.
  virtual bool SkipBlock(uint32_t* got, AudioFormat* format) = 0;
  virtual bool Reset() = 0;
  // Known before decoding.
  virtual uint64_t GetDurationMs() = 0;
  // Exact byte length of the output, valid after Analyze.
  virtual uint64_t GetLength() = 0;
  // A pass over the whole stream that fixes the exact length; ends reset.
  virtual bool Analyze(void* context, ProgressCallback callback) = 0;
  virtual bool RunPass(int32_t pass, void* context, ProgressCallback callback) = 0;
  virtual int32_t GetPassCount() = 0;
  virtual bool IsEOF() = 0;
  virtual bool HasError() = 0;
  virtual bool IsOk() = 0;
  virtual void GetFormat(AudioFormat* out) = 0;

 protected:
  virtual ~IAudioStream() = default;
};

// Same functions; the data is always 44100 Hz, 16-bit, stereo.
class ICdAudioStream : public IAudioStream {
 protected:
  ~ICdAudioStream() override = default;
};

class IDecoderFactory : public zelk::IObject {
 public:
  // A new stream holding its own reference to source; check its HasError.
  virtual IAudioStream* CreateStream(zelk::IDataStream* source) = 0;
  virtual const char* GetName() = 0;
  // Lower case, without the point.
  virtual const char* GetExtension(int32_t index) = 0;
  virtual int32_t GetExtensionCount() = 0;

 protected:
  virtual ~IDecoderFactory() = default;
};

class IFilterFactory : public zelk::IObject {
 public:
  // Each makes a filter stream holding its own reference to source. The
  // wizard converts with Create3 and normalizes with Create4.
  virtual IAudioStream* Create1(IAudioStream* source) = 0;
  virtual IAudioStream* Create2(IAudioStream* source) = 0;
  virtual IAudioStream* Create3(IAudioStream* source) = 0;
  virtual IAudioStream* Create4(IAudioStream* source) = 0;
  virtual const char* GetName() = 0;

 protected:
  virtual ~IFilterFactory() = default;
};

class IEncoderFactory : public zelk::IObject {
 public:
  virtual zelk::IDataStream* CreateStream(IAudioStream* source, void* context,
                                          ProgressCallback callback) = 0;
  virtual const char* GetName() = 0;
  virtual void* Reserved1(void* argument) = 0;
  virtual int32_t Reserved2() = 0;

 protected:
  virtual ~IEncoderFactory() = default;
};

}  // namespace tesmond

// The two optional exports of the codec plug-in library; each result carries
// one reference that the caller takes over, or is null.
extern "C" {
using CreateDecoderFn = tesmond::IDecoderFactory* (*)();
using CreateEncoderFn = tesmond::IEncoderFactory* (*)();
}
