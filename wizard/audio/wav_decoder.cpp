#include "wizard/audio/wav_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "wizard/audio/decoder_base.h"

namespace tesmond {
namespace {

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The part of a "fmt " chunk that PCM needs; the rest is skipped unread, so a
// chunk that claims gigabytes costs nothing.
constexpr uint32_t kPcmFormatBytes = 16;
constexpr uint16_t kFormatTagPcm = 1;
constexpr uint16_t kFormatTagExtensible = 0xFFFE;
constexpr uint32_t kMinSampleRate = 100;
constexpr uint32_t kMaxSampleRate = 44100;

// A duration as the user reads it: minutes, seconds and tenths.
std::string DurationText(uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu.%llu", static_cast<unsigned long long>(ms / 60000),
                static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms / 100 % 10));
  return text;
}

struct ChunkHeader {
  char id[4];
  uint32_t size;
};

class CWavDecoderStream final : public DecoderStream {
 public:
  explicit CWavDecoderStream(zelk::IDataStream* source) : source_(zelk::share(source)) {
    error_ = !(ReadRiffHeader() && ParseFormat() && ParseData());
  }

  bool Read(void* buffer, uint32_t size, uint32_t* got, AudioFormat* format) override;
  bool SkipBlock(uint32_t* got, AudioFormat* format) override;
  bool Reset() override;
  uint64_t GetDurationMs() override { return durationMs_; }
  uint64_t GetLength() override { return dataLength_; }
  bool Analyze(void* context, ProgressCallback callback) override {
    if (callback)
      callback(context, 1.0f);
    return true;
  }

 private:
  bool ReadRiffHeader();
  bool ParseFormat();
  bool ParseData();
  bool FindChunk(const char* id, ChunkHeader* header);
  bool SkipSource(uint64_t bytes);
  bool SizesNeverFilledIn(uint32_t dataSize) const;
  uint64_t DurationMs(uint64_t bytes) const;

  zelk::Ref<zelk::IDataStream> source_;
  uint32_t riffSize_ = 0;
  bool pad_ = false;
  uint64_t dataStart_ = 0;
  uint64_t position_ = 0;
  uint64_t durationMs_ = 0;
  uint64_t dataLength_ = 0;
};

bool CWavDecoderStream::ReadRiffHeader() {
  uint8_t riff[8];
  uint8_t wave[4];
  if (source_ && source_->Read(riff, sizeof riff) && std::memcmp(riff, "RIFF", 4) == 0 &&
      source_->Read(wave, sizeof wave) && std::memcmp(wave, "WAVE", 4) == 0) {
    riffSize_ = Le32(riff + 4);
    return true;
  }
  note_ = "is not a WAV file: it does not begin with a RIFF WAVE header";
  return false;
}

bool CWavDecoderStream::ParseFormat() {
  ChunkHeader header;
  uint8_t fmt[kPcmFormatBytes];
  if (!FindChunk("fmt ", &header) || header.size < kPcmFormatBytes ||
      !source_->Read(fmt, sizeof fmt) ||
      !SkipSource(uint64_t{header.size} - kPcmFormatBytes + (header.size & 1))) {
    note_ = "has no complete format chunk";
    return false;
  }
  const uint16_t tag = Le16(fmt);
  const uint16_t channels = Le16(fmt + 2);
  const uint32_t rate = Le32(fmt + 4);
  const uint16_t blockAlign = Le16(fmt + 12);
  const uint16_t bits = Le16(fmt + 14);
  // Each refusal names what the file has and what can be read, so the user
  // knows what to convert it to; the channels, rate and sample size come
  // first, since an extensible header usually hides one of them.
  if (channels != 1 && channels != 2) {
    note_ =
        "it has " + std::to_string(channels) + " channels; only mono and stereo files can be read";
    return false;
  }
  if (rate < kMinSampleRate || rate > kMaxSampleRate) {
    note_ = "its sample rate is " + std::to_string(rate) + " Hz; only rates from " +
            std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) +
            " Hz can be read";
    return false;
  }
  if (bits != 8 && bits != 16) {
    note_ =
        "it has " + std::to_string(bits) + "-bit samples; only 8- and 16-bit samples can be read";
    return false;
  }
  if (tag != kFormatTagPcm) {
    note_ = tag == kFormatTagExtensible
                ? "it is stored in the extensible WAV format; only plain PCM WAV files can be read"
                : "its audio is not plain PCM (format tag " + std::to_string(tag) +
                      "); only PCM WAV files can be read";
    return false;
  }
  if (blockAlign != channels * (bits / 8)) {
    note_ = "its format chunk contradicts itself (block align " + std::to_string(blockAlign) +
            " for " + std::to_string(channels) + " channels of " + std::to_string(bits) + " bits)";
    return false;
  }
  format_ = {channels, static_cast<uint32_t>(bits / 8), rate};
  return true;
}

// The track is the audio the file really holds: a header that promises more
// (a file cut short while it was copied, or written by a program that never
// came back to fix the size) would otherwise become minutes of silence
// nobody asked for. What the header promised is kept for the note.
bool CWavDecoderStream::ParseData() {
  ChunkHeader header;
  if (!FindChunk("data", &header)) {
    note_ = "has no data chunk after its format chunk";
    return false;
  }
  dataStart_ = source_->GetPosition();
  const uint64_t frame = uint64_t{format_.bytesPerSample} * format_.channels;
  const uint64_t fileLength = source_->GetLength();
  const uint64_t held = fileLength > dataStart_ ? fileLength - dataStart_ : 0;
  if (SizesNeverFilledIn(header.size)) {
    dataLength_ = held / frame * frame;
    durationMs_ = DurationMs(dataLength_);
    if (dataLength_ == 0) {
      note_ = "holds no audio";
      return false;
    }
    note_ = "its header gives its audio no length; the track is the " + DurationText(durationMs_) +
            " that the file holds";
    return true;
  }
  const uint64_t promised = header.size / frame * frame;
  dataLength_ = std::min<uint64_t>(header.size, held) / frame * frame;
  durationMs_ = DurationMs(dataLength_);
  if (dataLength_ == 0) {
    note_ = promised == 0 ? "holds no audio"
                          : "its header promises " + DurationText(DurationMs(promised)) +
                                " of audio, but the file holds none";
    return false;
  }
  if (promised > dataLength_)
    note_ = "its header promises " + DurationText(DurationMs(promised)) +
            " of audio, but the file holds only " + DurationText(durationMs_) +
            "; the track is that long";
  return true;
}

// A writer that puts the header first and fills in the sizes when it is done
// leaves them empty when it never gets there (a recording cut off), and one
// that writes to a pipe cannot go back at all: the data chunk's size is then
// 0 or all ones, and the RIFF size says nothing beyond the header either. A
// data chunk of size 0 that the RIFF size covers with more chunks after it
// is a real empty one.
bool CWavDecoderStream::SizesNeverFilledIn(uint32_t dataSize) const {
  constexpr uint32_t kUnknown = 0xFFFFFFFF;
  const bool riffSaysNothing =
      riffSize_ == 0 || riffSize_ == kUnknown || uint64_t{riffSize_} + 8 <= dataStart_;
  return riffSaysNothing && (dataSize == 0 || dataSize == kUnknown);
}

uint64_t CWavDecoderStream::DurationMs(uint64_t bytes) const {
  const uint64_t frame = uint64_t{format_.bytesPerSample} * format_.channels;
  return bytes * 1000 / (frame * format_.sampleRate);
}

bool CWavDecoderStream::FindChunk(const char* id, ChunkHeader* header) {
  for (;;) {
    uint8_t raw[8];
    if (!source_->Read(raw, sizeof raw))
      return false;
    std::memcpy(header->id, raw, 4);
    header->size = Le32(raw + 4);
    if (std::memcmp(header->id, id, 4) == 0)
      return true;
    if (!SkipSource(uint64_t{header->size} + (header->size & 1)))
      return false;
  }
}

// The engine's Skip takes 32 bits; a chunk with its pad byte can be one more.
bool CWavDecoderStream::SkipSource(uint64_t bytes) {
  while (bytes > 0) {
    const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0x80000000u));
    if (!source_->Skip(step))
      return false;
    bytes -= step;
  }
  return true;
}

bool CWavDecoderStream::Read(void* buffer, uint32_t size, uint32_t* got, AudioFormat* format) {
  if (format)
    *format = format_;
  uint32_t delivered = 0;
  if (got)
    *got = 0;
  if (error_)
    return false;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size, dataLength_ - position_));
  if (pad_) {
    if (buffer)
      std::memset(buffer, 0, n);
    delivered = n;
  } else if (buffer) {
    delivered = source_->ReadSome(buffer, n);
    // The file held this much audio when it was opened; one that ends before
    // it was changed since, and silence in place of its audio would be a lie.
    if (source_->HasError() || (delivered < n && source_->IsEOF())) {
      position_ += delivered;
      if (got)
        *got = delivered;
      return false;
    }
  } else {
    if (!source_->Skip(n))
      return false;
    delivered = n;
  }
  position_ += delivered;
  if (got)
    *got = delivered;
  if (position_ == dataLength_) {
    end_ = true;
    pad_ = true;
  }
  return true;
}

bool CWavDecoderStream::SkipBlock(uint32_t* got, AudioFormat* format) {
  if (format)
    *format = format_;
  if (got)
    *got = 0;
  if (error_)
    return false;
  // The data chunk's size is a 32-bit field, so the rest fits one piece.
  if (got)
    *got = static_cast<uint32_t>(dataLength_ - position_);
  position_ = dataLength_;
  end_ = true;
  pad_ = true;
  return true;
}

bool CWavDecoderStream::Reset() {
  position_ = 0;
  pad_ = false;
  end_ = false;
  if (!source_ || !source_->Reset() || !SkipSource(dataStart_))
    error_ = true;
  return !error_;
}

class CWavDecoderFactory final : public DecoderFactory {
 public:
  CWavDecoderFactory() : DecoderFactory("WAVEDecode", "wav") {}
  IAudioStream* CreateStream(zelk::IDataStream* source) override {
    return new CWavDecoderStream(source);
  }
};

}  // namespace

zelk::Ref<IDecoderFactory> MakeWavDecoderFactory() {
  return zelk::adopt<IDecoderFactory>(new CWavDecoderFactory);
}

}  // namespace tesmond
