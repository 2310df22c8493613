/*
 * Decodes MPEG audio from a data stream to 16-bit PCM through a table of decoder functions, whose
 * input callbacks lead back to that stream. An analysis pass decodes everything without output,
 * adds up the bytes and rewinds; reading then cuts or pads its output to that total. Without an
 * analysis, the first pass that reaches the end fixes the length for later ones. Rewinding
 * replaces the decoder but keeps a known length.
 */
#include "wizard/audio/mp3_decoder.h"

#include <algorithm>
#include <cstring>

#include "wizard/audio/decoder_base.h"
#include "wizard/audio/mpeg_decoder.h"

namespace tesmond {
namespace {

// A decoder that keeps answering "more" without a byte is taken to have
// ended; a healthy one never gives that many empty answers in a row.
constexpr int kMaxEmptyAnswers = 64;

// A short read counts as an error only if the source reports one; otherwise it is the end of the
// input, down to a plain 0.
int64_t ReadSource(void* context, void* buffer, uint32_t size) {
  auto* source = static_cast<zelk::IDataStream*>(context);
  const uint32_t got = source->ReadSome(buffer, size);
  if (got < size && source->HasError())
    return -1;
  return got;
}

// The source only skips forward, so a target behind the current position is reached from the
// start: from 5000 to 1200 means a reset and a skip of 1200, from 5000 to 6000 just a skip of
// 1000.
int32_t SeekSource(void* context, uint32_t position) {
  auto* source = static_cast<zelk::IDataStream*>(context);
  uint64_t now = source->GetPosition();
  if (now > position) {
    if (!source->Reset())
      return 0;
    now = 0;
  }
  return source->Skip(static_cast<uint32_t>(position - now)) ? 1 : 0;
}

uint64_t SourceLength(void* context) {
  return static_cast<zelk::IDataStream*>(context)->GetLength();
}

uint64_t SourcePosition(void* context) {
  return static_cast<zelk::IDataStream*>(context)->GetPosition();
}

constexpr MpegCallbacks kSourceCallbacks{ReadSource, SeekSource, SourceLength, SourcePosition};

class CMp3DecoderStream final : public DecoderStream {
 public:
  CMp3DecoderStream(const MpegDecoderApi& api, zelk::IDataStream* source)
      : api_(api), source_(zelk::share(source)) {
    int64_t duration = -1;
    if (!source_ || api_.create(&decoder_, &kSourceCallbacks, source_.get()) != 0 ||
        api_.getDuration(decoder_, &duration) != 0 || duration < 0) {
      error_ = true;
      note_ = "holds no MPEG audio that can be decoded";
      return;
    }
    durationMs_ = static_cast<uint64_t>(duration);
    TakeFormat();
  }
  // The decoder goes before source_ is released, because its callbacks hold the bare source
  // pointer.
  ~CMp3DecoderStream() override {
    if (decoder_)
      api_.destroy(decoder_);
  }

  bool Read(void* buffer, uint32_t size, uint32_t* got, AudioFormat* format) override;
  bool SkipBlock(uint32_t* got, AudioFormat* format) override {
    return Read(nullptr, 0, got, format);
  }
  bool Reset() override;
  uint64_t GetDurationMs() override { return durationMs_; }
  uint64_t GetLength() override { return exactLength_; }
  bool Analyze(void* context, ProgressCallback callback) override;

 private:
  // Keeps the previous format when the decoder cannot name one.
  void TakeFormat() {
    MpegOutputFormat words{};
    if (api_.getOutputFormat(decoder_, &words) == 0)
      format_ = {words.channels, 2, words.sampleRate};
  }
  // Zeros after the decoded bytes, up to the analysed length.
  uint32_t Pad(uint8_t* buffer, uint32_t room);

  const MpegDecoderApi api_;
  zelk::Ref<zelk::IDataStream> source_;
  MpegDecoder* decoder_ = nullptr;
  // The decoder is not asked again until Reset; end_ may come later, once the padding is delivered
  // too.
  bool finished_ = false;
  int emptyAnswers_ = 0;
  // Bytes since the last Reset, padding and skipped pieces included; never above exactLength_ once
  // that is known, so their difference cannot wrap.
  uint64_t delivered_ = 0;
  uint64_t durationMs_ = 0;
  uint64_t exactLength_ = 0;
  bool lengthKnown_ = false;
};

bool CMp3DecoderStream::Read(void* buffer, uint32_t size, uint32_t* got, AudioFormat* format) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t taken = 0;
  if (got)
    *got = 0;
  if (error_)
    return false;
  // Nothing asked is nothing decoded, and no empty answer of the decoder.
  if (out && size == 0) {
    if (format)
      *format = format_;
    return true;
  }
  if (!finished_) {
    // With 10000 bytes analysed and 9000 delivered, a request for 4096 shrinks to 1000. If the
    // decoder then ends after 600, Pad adds the other 400 and the stream ends exactly at 10000.
    if (lengthKnown_)
      size = static_cast<uint32_t>(std::min<uint64_t>(size, exactLength_ - delivered_));
    uint32_t decoded = 0;
    int32_t result =
        out ? api_.decode(decoder_, out, size, &decoded) : api_.decodeNoOutput(decoder_, &decoded);
    if (result != kMpegMore && result != kMpegEnd) {
      error_ = true;
      return false;
    }
    if (result == kMpegMore && decoded == 0) {
      if (++emptyAnswers_ >= kMaxEmptyAnswers)
        result = kMpegEnd;
    } else {
      emptyAnswers_ = 0;
    }
    taken = decoded;
    // The pass without output takes no size, so its piece is cut to the remaining length here.
    if (lengthKnown_)
      taken = static_cast<uint32_t>(std::min<uint64_t>(taken, exactLength_ - delivered_));
    delivered_ += taken;
    finished_ = result == kMpegEnd || (lengthKnown_ && delivered_ >= exactLength_);
    TakeFormat();
    if (format)
      *format = format_;
    if (!finished_) {
      if (got)
        *got = taken;
      return true;
    }
    // With no analysis the length becomes what was delivered, so Pad adds nothing and this same
    // call sets end_.
    if (!lengthKnown_) {
      exactLength_ = delivered_;
      lengthKnown_ = true;
    }
  }
  // A decoder that ends short of the analysed length is completed with
  // silence, in the same call when there is room left.
  if (out) {
    taken += Pad(out + taken, size - taken);
  } else {
    // The limit keeps the 32-bit count from overflowing; any silence beyond it follows in later
    // calls.
    taken += Pad(nullptr, UINT32_MAX - taken);
  }
  if (delivered_ == exactLength_)
    end_ = true;
  if (got)
    *got = taken;
  if (format)
    *format = format_;
  return true;
}

uint32_t CMp3DecoderStream::Pad(uint8_t* buffer, uint32_t room) {
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(room, exactLength_ - delivered_));
  if (buffer && n > 0)
    std::memset(buffer, 0, n);
  delivered_ += n;
  return n;
}

// The source must be rewound first, since creating a decoder already reads the start of the input.
// The analysed length survives, and a successful create clears error_.
bool CMp3DecoderStream::Reset() {
  if (!source_ || !source_->Reset()) {
    error_ = true;
    return false;
  }
  if (decoder_)
    api_.destroy(decoder_);
  decoder_ = nullptr;
  error_ = api_.create(&decoder_, &kSourceCallbacks, source_.get()) != 0;
  delivered_ = 0;
  finished_ = false;
  end_ = false;
  emptyAnswers_ = 0;
  return !error_;
}

// The old length is dropped first, so a cancelled or failed rewind leaves it unknown. A decoding
// error only ends the count: the bytes found until then become the length.
bool CMp3DecoderStream::Analyze(void* context, ProgressCallback callback) {
  exactLength_ = 0;
  lengthKnown_ = false;
  if (!Reset())
    return false;
  const float sourceLength = static_cast<float>(source_->GetLength());
  uint64_t length = 0;
  int empty = 0;
  int32_t result = kMpegMore;
  do {
    uint32_t decoded = 0;
    result = api_.decodeNoOutput(decoder_, &decoded);
    if (result == kMpegMore || result == kMpegEnd)
      length += decoded;
    // The same limit as in Read, so that a decoder stuck on empty answers ends both passes alike.
    if (result == kMpegMore && decoded == 0 && ++empty >= kMaxEmptyAnswers)
      break;
    if (decoded > 0)
      empty = 0;
    // Progress is measured on the input, as the output total is not known yet.
    if (callback && sourceLength > 0 &&
        !callback(context, static_cast<float>(source_->GetPosition()) / sourceLength)) {
      Reset();
      return false;
    }
  } while (result == kMpegMore);
  if (!Reset())
    return false;
  exactLength_ = length;
  lengthKnown_ = true;
  // A file that yields no bytes at all fails the analysis.
  return exactLength_ != 0;
}

class CMp3DecoderFactory final : public DecoderFactory {
 public:
  explicit CMp3DecoderFactory(const MpegDecoderApi& api)
      : DecoderFactory("MP3Decode", "mp3"), api_(api) {}
  // A refused file still gets a stream; the caller learns of it from HasError.
  IAudioStream* CreateStream(zelk::IDataStream* source) override {
    return new CMp3DecoderStream(api_, source);
  }

 private:
  const MpegDecoderApi api_;
};

}  // namespace

zelk::Ref<IDecoderFactory> MakeMp3DecoderFactory(const MpegDecoderApi& api) {
  return zelk::adopt<IDecoderFactory>(new CMp3DecoderFactory(api));
}

}  // namespace tesmond
