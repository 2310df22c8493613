/*
 * Checks the stream that turns PCM of one or two channels, 8 or 16 bits and several rates into CD
 * audio: 44100 Hz, 16-bit stereo, four bytes a frame. Tests wrap a source in Convert; Analyze runs
 * through it to find the length, and ReadAll must then deliver exactly that many bytes. ReadAll
 * follows without a reset, so Analyze has to leave the stream at its start. The source's piece
 * size and the caller's buffer size vary independently, because partial frames and unread output
 * must carry over between calls.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/wizard/wizard_test_support.h"
#include "wizard/audio/convert2cda.h"
#include "wizard/audio/normalize.h"
#include "wizard/audio/wav_decoder.h"

namespace tesmond {
namespace {

using namespace testkit;

// Several tests pass a temporary source and read in later statements, so they count on the
// returned stream to keep its source alive.
zelk::Ref<IAudioStream> Convert(IAudioStream* source) {
  return zelk::adopt(MakeConvert2CdaFactory()->Create3(source));
}

std::vector<int16_t> ConvertAll(const std::vector<int16_t>& in, AudioFormat format,
                                uint32_t readSize = 65536) {
  auto source = MakePcm(Samples16(in), format);
  auto cd = Convert(source.get());
  return ToSamples(ReadAll(cd.get(), readSize));
}

Bytes Noise(size_t bytes, uint32_t seed) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(seed);
  Bytes b(bytes);
  for (auto& v : b)
    v = static_cast<uint8_t>(random());
  return b;
}

TEST(Convert2Cda, CdAudioPassesThroughUnchanged) {
  const Bytes pcm = Noise(4 * 30001, 1);
  // Pieces that end inside a frame (6, 7777 bytes) must neither lose bytes
  // nor shift the channels.
  for (uint32_t piece : {6u, 7777u, 0x40000u}) {
    for (uint32_t readSize : {4u, 1000u, 65536u, 1u << 20}) {
      SCOPED_TRACE(::testing::Message() << "piece " << piece << " read " << readSize);
      auto cd = Convert(MakePcm(pcm, kCdAudioFormat, piece).get());
      ASSERT_TRUE(cd->Analyze(nullptr, nullptr));
      EXPECT_EQ(cd->GetLength(), pcm.size());
      EXPECT_EQ(ReadAll(cd.get(), readSize), pcm);
      EXPECT_TRUE(cd->IsEOF());
    }
  }
}

TEST(Convert2Cda, WavFilePassesThroughByteForByte) {
  const Bytes file = ReadFileBytes(FixturePath("tone_44100_2.wav"));
  ASSERT_GT(file.size(), 44u);
  auto wav = zelk::adopt(MakeWavDecoderFactory()->CreateStream(MakeBytesStream(file).get()));
  ASSERT_FALSE(wav->HasError());
  auto cd = Convert(wav.get());
  ASSERT_TRUE(cd->Analyze(nullptr, nullptr));
  const Bytes out = ReadAll(cd.get(), 8192);
  EXPECT_EQ(out.size(), cd->GetLength());
  // The samples are taken as the last GetLength() bytes of the file, so the fixture must have
  // nothing behind them.
  EXPECT_EQ(out, Bytes(file.end() - static_cast<std::ptrdiff_t>(wav->GetLength()), file.end()));
}

TEST(Convert2Cda, HalfRateMonoDoublesFramesAndInterpolates) {
  // The format lists channels, bytes per sample and rate. Rounding down shows between -300 and -1:
  // the middle is -150.5 and becomes -151.
  const std::vector<int16_t> out = ConvertAll({0, 100, 200, -300, -1}, {1, 2, 22050});
  // Every second frame lies halfway between two source frames; the last
  // source frame has no neighbour and repeats. The halfway value rounds down.
  const std::vector<int16_t> mono = {0, 50, 100, 150, 200, -50, -300, -151, -1, -1};
  ASSERT_EQ(out.size(), mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) {
    EXPECT_EQ(out[2 * i], mono[i]) << i;
    EXPECT_EQ(out[2 * i + 1], mono[i]) << i;
  }
}

TEST(Convert2Cda, DownsamplesWithTheFixedPointStep) {
  // 48000 Hz: step 71331, so output frame k sits at source frame
  // k * 71331 / 65536 with a fraction of (k * 71331) mod 65536.
  std::vector<int16_t> ramp;
  for (int i = 0; i < 8; ++i) {
    ramp.push_back(static_cast<int16_t>(1000 * i));
    ramp.push_back(static_cast<int16_t>(-1000 * i));
  }
  // Frame 1 sits at 71331 / 65536, about 1.088, so the ramps give 1088 and, rounded down, -1089.
  // Frame 7 sits at about 7.62, behind the last source frame, which is repeated as 7000 and -7000.
  const std::vector<int16_t> out = ConvertAll(ramp, {2, 2, 48000});
  const std::vector<int16_t> expected = {0,    0,     1088, -1089, 2176, -2177, 3265, -3266,
                                         4353, -4354, 5442, -5443, 6530, -6531, 7000, -7000};
  EXPECT_EQ(out, expected);
}

TEST(Convert2Cda, EightBitInputIsCentred) {
  auto source = MakePcm({0, 128, 255, 129}, {2, 1, 44100});
  // Each byte becomes (value - 128) * 256: 0 gives -32768, 255 gives 32512 and 129 gives 256.
  const std::vector<int16_t> out = ToSamples(ReadAll(Convert(source.get()).get()));
  EXPECT_EQ(out, (std::vector<int16_t>{-32768, 0, 32512, 256}));

  // Mono 8-bit 8000 Hz is widened, then resampled.
  auto mono = MakePcm(Bytes(80, 200), {1, 1, 8000});
  const std::vector<int16_t> wide = ToSamples(ReadAll(Convert(mono.get()).get()));
  ASSERT_FALSE(wide.empty());
  for (int16_t v : wide)
    EXPECT_EQ(v, 72 * 256);
}

TEST(Convert2Cda, SmallCallerBufferLeavesTheRestPending) {
  struct Case {
    AudioFormat format;
    size_t sourceFrames;
  };
  for (const Case& c : {Case{{2, 2, 44100}, 3}, Case{{1, 2, 44100}, 5}, Case{{2, 2, 22050}, 3},
                        Case{{1, 2, 32000}, 7}}) {
    SCOPED_TRACE(c.format.sampleRate);
    const Bytes pcm = Noise(c.sourceFrames * c.format.channels * 2, 5);
    auto whole = Convert(MakePcm(pcm, c.format).get());
    const Bytes expected = ReadAll(whole.get(), 1 << 16);
    // One output frame per call walks the source down to its last frame.
    auto source = MakePcm(pcm, c.format);
    auto cd = Convert(source.get());
    EXPECT_EQ(ReadAll(cd.get(), 4), expected);
    // Output that does not fit the four-byte buffer has to wait inside the converter; fetching
    // more from the source for each call would raise this count.
    EXPECT_EQ(source->readSizes.size(), 1u) << "one source read for the whole piece";
  }
}

// The output length that a source of n frames gives: one output frame for
// each multiple of the step that still falls inside the source.
uint64_t ExpectedBytes(uint64_t frames, uint32_t rate) {
  // At this rate the step is exactly 65536, so frames map one to one.
  if (rate == 44100)
    return frames * 4;
  const uint64_t step = uint64_t{rate} * 65536 / 44100;
  // Adding step - 1 rounds the division up, because frame 0 counts too. Five frames at 22050 Hz
  // have a step of 32768 and give 10 output frames, or 40 bytes.
  return (frames * 65536 + step - 1) / step * 4;
}

TEST(Convert2Cda, AnalysisEqualsConversionForEveryPieceAndBufferSize) {
  for (uint32_t rate : {8000u, 11025u, 22050u, 32000u, 44100u, 48000u}) {
    for (uint32_t channels : {1u, 2u}) {
      const AudioFormat format{channels, 2, rate};
      const size_t frames = rate / 3 + 17;
      const Bytes pcm = Noise(frames * channels * 2, rate + channels);
      // A piece of 2 bytes splits every 16-bit stereo frame in two, so the length must not depend
      // on whole frames arriving together.
      for (uint32_t piece : {2u, 4u, 1000u, 4608u, 0x40000u}) {
        for (uint32_t readSize : {4u, 1000u, 4096u, 65536u}) {
          if (piece < 16 && readSize < 1000)
            continue;  // slow and adds nothing
          SCOPED_TRACE(::testing::Message() << rate << " Hz " << channels << " ch piece " << piece
                                            << " read " << readSize);
          auto cd = Convert(MakePcm(pcm, format, piece).get());
          ASSERT_TRUE(cd->Analyze(nullptr, nullptr));
          EXPECT_EQ(cd->GetLength(), ExpectedBytes(frames, rate));
          EXPECT_EQ(ReadAll(cd.get(), readSize).size(), cd->GetLength());
        }
      }
    }
  }
}

TEST(Convert2Cda, AnalysisReportsProgressAndCanBeCancelled) {
  // One second of audio in ten equal pieces. The callback runs before each piece is counted, so
  // the fractions go from 0 to 0.9 and do not reach 1.
  auto source = MakePcm(Noise(4 * 44100, 3), {2, 2, 44100}, 4 * 4410);
  auto cd = Convert(source.get());
  std::vector<float> seen;
  auto record = [](void* context, float fraction) {
    static_cast<std::vector<float>*>(context)->push_back(fraction);
    return true;
  };
  ASSERT_TRUE(cd->Analyze(&seen, record));
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_FLOAT_EQ(seen.front(), 0.0f);
  EXPECT_NEAR(seen.back(), 0.9f, 1e-5);

  auto cancelled = Convert(MakePcm(Noise(4 * 44100, 3), {2, 2, 44100}, 4 * 4410).get());
  // A callback that returns false stops the analysis, and no partial length may remain.
  EXPECT_FALSE(cancelled->Analyze(nullptr, [](void*, float) { return false; }));
  EXPECT_EQ(cancelled->GetLength(), 0u);
}

TEST(Convert2Cda, FailingSkipGivesTheLengthEstimatedFromTheDuration) {
  // This holds 33076 frames, one more than 1500 ms needs. Counting them would give 264608 bytes;
  // 1500 ms at 176400 bytes a second gives 264600, so the check tells the estimate from a real
  // count.
  auto source = MakePcm(Bytes(2 * 22050 * 3 / 2 + 2), {1, 2, 22050});  // 1500 ms
  source->failSkip = true;
  auto cd = Convert(source.get());
  ASSERT_TRUE(cd->Analyze(nullptr, nullptr));
  EXPECT_EQ(cd->GetLength(), 264600u);
}

// A decoder that keeps answering empty pieces without ending must not hold
// the analysis, the measuring pass or the write's reads for ever; it is taken
// to have ended, alike in every pass.
TEST(Convert2Cda, SourceThatNeverEndsWithoutDataIsTakenToHaveEnded) {
  constexpr uint64_t kEmptyAnswers = 10000000;
  const Bytes pcm = Noise(4 * 1000, 9);
  auto source = MakePcm(pcm, {2, 2, 22050});
  source->emptyAnswersAtEnd = kEmptyAnswers;
  auto cd = Convert(source.get());
  ASSERT_TRUE(cd->Analyze(nullptr, nullptr));
  EXPECT_EQ(cd->GetLength(), ExpectedBytes(1000, 22050));
  EXPECT_EQ(ReadAll(cd.get(), 4096).size(), cd->GetLength());
  EXPECT_TRUE(cd->IsEOF());

  // The second conversion gets the source that the first has just read to its end, and must still
  // measure all 1000 frames.
  auto measured = Convert(source.get());
  auto normalized = zelk::adopt(MakeNormalizeFactory()->Create4(measured.get()));
  EXPECT_TRUE(normalized->RunPass(0, nullptr, nullptr));
  EXPECT_EQ(measured->GetLength(), ExpectedBytes(1000, 22050));
  // The source counts down its empty answers. Analysis, reading and measuring together may use
  // fewer than 10000 of them, so each pass has to give up early.
  EXPECT_GT(source->emptyAnswersAtEnd, kEmptyAnswers - 10000);
}

TEST(Convert2Cda, UnsupportedFormatsAreErrorsNotWrongSpeed) {
  for (const AudioFormat& f :
       {AudioFormat{2, 2, 96000}, AudioFormat{2, 2, 50}, AudioFormat{3, 2, 44100},
        AudioFormat{2, 3, 44100}, AudioFormat{0, 2, 44100}}) {
    SCOPED_TRACE(::testing::Message()
                 << f.channels << "/" << f.bytesPerSample << "/" << f.sampleRate);
    auto cd = Convert(MakePcm(Bytes(1200), f).get());
    EXPECT_TRUE(cd->HasError());
    uint8_t buf[64];
    // Starts at 1 so that the check below proves that a failing Read sets the count to zero.
    uint32_t got = 1;
    AudioFormat out{};
    EXPECT_FALSE(cd->Read(buf, sizeof buf, &got, &out));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(cd->Analyze(nullptr, nullptr));
  }
}

}  // namespace
}  // namespace tesmond
