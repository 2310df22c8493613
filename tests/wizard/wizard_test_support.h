// Helpers for the wizard's audio tests: a data stream over bytes whose end
// and failures a test scripts, an audio stream of given PCM pieces, a WAV
// builder and the fixture files made at build time.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "wizard/audio/audio_stream.h"
#include "zelk/istreams.h"
#include "zelk/object_impl.h"

namespace tesmond::testkit {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string FixturePath(const std::string& name) {
  return std::string(WIZARD_FIXTURE_DIR) + "/" + name;
}

// A file in TMPDIR that is removed again with the object.
class TempFile {
 public:
  explicit TempFile(const char* suffix = "") {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/wizard_XXXXXX" + suffix;
    const int fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix)));
    if (fd >= 0) {
      close(fd);
      path_ = pattern;
    }
  }
  ~TempFile() {
    if (!path_.empty())
      std::remove(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a fixed command line of the test's own making, stdout captured.
inline CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
    r.output.append(buf, n);
  r.status = pclose(pipe);
  return r;
}

// An engine data stream over a copy of some bytes. The bytes visible can be
// cut later (a file that shrinks between two passes), and the stream can be
// made to fail once it has delivered a given number of bytes since its last
// reset (a medium that goes bad while it is read).
class BytesStream final : public zelk::Object<zelk::IDataStream, zelk::kIdDataStream> {
 public:
  explicit BytesStream(Bytes data) : data_(std::move(data)), visible_(data_.size()) {}

  void CutTo(size_t length) { visible_ = std::min(length, data_.size()); }
  void FailAfter(uint64_t bytes) { failAfter_ = bytes; }

  void* QuerySource(int32_t) override { return nullptr; }
  bool Read(void* buf, uint32_t n) override {
    if (position_ + n > visible_)
      return false;
    return ReadSome(buf, n) == n;
  }
  uint32_t ReadSome(void* buf, uint32_t n) override {
    if (error_)
      return 0;
    uint64_t got = std::min<uint64_t>(n, visible_ - position_);
    if (delivered_ + got > failAfter_) {
      got = failAfter_ > delivered_ ? failAfter_ - delivered_ : 0;
      error_ = true;
    }
    if (got)
      std::memcpy(buf, data_.data() + position_, got);
    position_ += got;
    delivered_ += got;
    return static_cast<uint32_t>(got);
  }
  bool Skip(uint32_t n) override {
    if (error_ || position_ + n > visible_)
      return false;
    position_ += n;
    return true;
  }
  uint32_t ReadAvailable(void* buf, uint32_t n) override { return ReadSome(buf, n); }
  bool IsEOF() override { return error_ || position_ >= visible_; }
  bool HasError() override { return error_; }
  uint64_t GetLength() override { return visible_; }
  uint64_t GetPosition() override { return position_; }
  bool Reset() override {
    position_ = 0;
    delivered_ = 0;
    error_ = false;
    return true;
  }
  bool Test() override { return true; }

 private:
  Bytes data_;
  size_t visible_;
  uint64_t position_ = 0;
  uint64_t delivered_ = 0;
  uint64_t failAfter_ = UINT64_MAX;
  bool error_ = false;
};

inline zelk::Ref<BytesStream> MakeBytesStream(Bytes data) {
  return zelk::adopt(new BytesStream(std::move(data)));
}

// An audio stream that hands out given PCM in pieces of a given size, as a
// decoder would.
class PcmStream final : public zelk::Object<IAudioStream, kIdAudioStream> {
 public:
  PcmStream(Bytes pcm, AudioFormat format, uint32_t piece)
      : pcm_(std::move(pcm)), format_(format), piece_(piece) {}

  bool Read(void* buffer, uint32_t size, uint32_t* got, AudioFormat* format) override {
    if (buffer)
      readSizes.push_back(size);
    if (failRead)
      return false;
    if (position_ == pcm_.size() && emptyAnswersAtEnd > 0) {
      --emptyAnswersAtEnd;
      *got = 0;
      *format = format_;
      return true;
    }
    const uint32_t n =
        static_cast<uint32_t>(std::min<uint64_t>({size, piece_, pcm_.size() - position_}));
    if (buffer && n)
      std::memcpy(buffer, pcm_.data() + position_, n);
    position_ += n;
    *got = n;
    *format = format_;
    return true;
  }
  bool SkipBlock(uint32_t* got, AudioFormat* format) override {
    if (failSkip)
      return false;
    return Read(nullptr, piece_, got, format);
  }
  bool Reset() override {
    position_ = 0;
    return true;
  }
  uint64_t GetDurationMs() override {
    const uint64_t frame = uint64_t{format_.channels} * format_.bytesPerSample;
    return frame && format_.sampleRate ? pcm_.size() * 1000 / (frame * format_.sampleRate) : 0;
  }
  uint64_t GetLength() override { return claimedLength ? claimedLength : pcm_.size(); }
  bool Analyze(void*, ProgressCallback) override { return analyzeResult; }
  bool RunPass(int32_t, void*, ProgressCallback) override { return true; }
  int32_t GetPassCount() override { return 0; }
  bool IsEOF() override { return position_ == pcm_.size() && emptyAnswersAtEnd == 0; }
  bool HasError() override { return false; }
  bool IsOk() override { return true; }
  void GetFormat(AudioFormat* out) override { *out = format_; }

  bool failSkip = false;
  bool failRead = false;
  bool analyzeResult = true;
  uint64_t claimedLength = 0;  // 0: the real length
  // Empty pieces answered after the last byte before the end shows, as a
  // broken decoder answers them.
  uint64_t emptyAnswersAtEnd = 0;
  std::vector<uint32_t> readSizes;

 private:
  Bytes pcm_;
  AudioFormat format_;
  uint64_t piece_;
  size_t position_ = 0;
};

inline zelk::Ref<PcmStream> MakePcm(Bytes pcm, AudioFormat format, uint32_t piece = 0x40000) {
  return zelk::adopt(new PcmStream(std::move(pcm), format, piece));
}

inline Bytes Samples16(const std::vector<int16_t>& samples) {
  Bytes out(samples.size() * 2);
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

inline std::vector<int16_t> ToSamples(const Bytes& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// Little-endian field writers for the WAV builder.
inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<uint8_t>(id[i]));
}

// A RIFF WAVE file; every field can be set wrong on purpose.
struct WavSpec {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t sampleRate = 44100;
  uint16_t bits = 16;
  int32_t blockAlign = -1;    // -1: channels * bits / 8
  uint32_t fmtSize = 16;      // bytes written
  int64_t fmtSizeField = -1;  // -1: fmtSize
  Bytes chunksBeforeFmt;
  Bytes chunksBeforeData;
  int64_t dataSize = -1;  // -1: the size of pcm
  Bytes pcm;
  int64_t riffSize = -1;  // -1: the file's size less 8
};

inline Bytes BuildWav(const WavSpec& s) {
  Bytes b;
  PutId(b, "RIFF");
  Put32(b, 0);
  PutId(b, "WAVE");
  b.insert(b.end(), s.chunksBeforeFmt.begin(), s.chunksBeforeFmt.end());
  PutId(b, "fmt ");
  Put32(b, s.fmtSizeField >= 0 ? static_cast<uint32_t>(s.fmtSizeField) : s.fmtSize);
  Bytes fmt;
  Put16(fmt, s.formatTag);
  Put16(fmt, s.channels);
  Put32(fmt, s.sampleRate);
  Put32(fmt, s.sampleRate * s.channels * s.bits / 8);
  Put16(fmt, s.blockAlign >= 0 ? static_cast<uint32_t>(s.blockAlign) : s.channels * s.bits / 8u);
  Put16(fmt, s.bits);
  fmt.resize(s.fmtSize);
  b.insert(b.end(), fmt.begin(), fmt.end());
  if (s.fmtSize & 1)
    b.push_back(0);
  b.insert(b.end(), s.chunksBeforeData.begin(), s.chunksBeforeData.end());
  PutId(b, "data");
  Put32(b,
        s.dataSize >= 0 ? static_cast<uint32_t>(s.dataSize) : static_cast<uint32_t>(s.pcm.size()));
  b.insert(b.end(), s.pcm.begin(), s.pcm.end());
  const uint32_t riffSize =
      s.riffSize >= 0 ? static_cast<uint32_t>(s.riffSize) : static_cast<uint32_t>(b.size() - 8);
  std::memcpy(b.data() + 4, &riffSize, 4);
  return b;
}

inline Bytes Chunk(const char* id, const Bytes& data) {
  Bytes b;
  PutId(b, id);
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1)
    b.push_back(0);
  return b;
}

// Every byte a stream delivers through Read, in calls of `size` bytes.
inline Bytes ReadAll(IAudioStream* s, uint32_t size = 65536, int maxCalls = 1000000) {
  Bytes out;
  Bytes buf(size);
  for (int i = 0; i < maxCalls && !s->IsEOF(); ++i) {
    uint32_t got = 0;
    AudioFormat f{};
    if (!s->Read(buf.data(), size, &got, &f))
      break;
    out.insert(out.end(), buf.begin(), buf.begin() + got);
  }
  return out;
}

}  // namespace tesmond::testkit
