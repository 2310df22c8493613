#include "wizard/audio/normalize.h"

#include <gtest/gtest.h>

#include "tests/wizard/wizard_test_support.h"

namespace tesmond {
namespace {

using namespace testkit;

zelk::Ref<IAudioStream> Normalize(IAudioStream* source) {
  return zelk::adopt(MakeNormalizeFactory()->Create4(source));
}

// A CD audio square wave: every sample +a or -a, in runs of 100 samples.
std::vector<int16_t> Square(int16_t a, size_t samples) {
  std::vector<int16_t> s(samples);
  for (size_t i = 0; i < samples; ++i)
    s[i] = (i / 100) % 2 ? static_cast<int16_t>(-a) : a;
  return s;
}

std::vector<int16_t> NormalizeAll(const std::vector<int16_t>& in) {
  auto n = Normalize(MakePcm(Samples16(in), kCdAudioFormat).get());
  EXPECT_TRUE(n->RunPass(0, nullptr, nullptr));
  return ToSamples(ReadAll(n.get(), 8192));
}

TEST(Normalize, GainBringsEveryTrackToTheSameLoudness) {
  // Amplitudes that are multiples of 16 measure the same in the exact
  // samples and in the 512-sample blocks summed with four bits less.
  struct Case {
    int16_t amplitude;
    int32_t gain;
    int16_t high;
    int16_t low;
  };
  for (const Case& c : {Case{3200, 65553, 3200, -3201},  // already at the target
                        Case{32752, 6404, 3200, -3201},  // full scale is attenuated
                        Case{160, 1311066, 3200, -3201}}) {
    SCOPED_TRACE(c.amplitude);
    EXPECT_EQ(NormalizeGain(c.amplitude, c.amplitude), c.gain);
    const auto out = NormalizeAll(Square(c.amplitude, 44100 * 2 + 77));
    EXPECT_EQ(out[0], c.high);
    EXPECT_EQ(out[100], c.low);
  }
  EXPECT_NEAR(NormalizeGain(3200.85, 32767), 65536, 1);
}

TEST(Normalize, GainIsTheShiftedExactProductSaturated) {
  std::vector<int16_t> all;
  for (int32_t v = INT16_MIN; v <= INT16_MAX; ++v)
    all.push_back(static_cast<int16_t>(v));
  for (int32_t gain : {0, 1, 6404, 65535, 65536, 65537, 1311066, -70000, INT32_MAX}) {
    SCOPED_TRACE(gain);
    // One byte in, so that the samples lie at odd addresses.
    Bytes bytes(1);
    const Bytes samples = Samples16(all);
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    ApplyGain(bytes.data() + 1, static_cast<uint32_t>(all.size()), gain);
    const auto out = ToSamples(Bytes(bytes.begin() + 1, bytes.end()));
    for (size_t i = 0; i < all.size(); ++i) {
      const int64_t exact = (int64_t{all[i]} * gain) >> 16;
      ASSERT_EQ(out[i], std::clamp<int64_t>(exact, INT16_MIN, INT16_MAX)) << all[i];
    }
  }
}

TEST(Normalize, FullScaleNegativeBlocksDoNotOverflowTheSum) {
  // 512 samples of -32768 reduced by four bits square to exactly 2^31.
  const auto out = NormalizeAll(std::vector<int16_t>(512 * 8, -32768));
  EXPECT_EQ(out.front(), -3201);
  EXPECT_EQ(out.back(), -3201);
}

TEST(Normalize, AQuietTrackIsRaisedOnlyAsFarAsItsLoudestSampleAndThirtyDecibelsAllow) {
  // A square of 112 needs about 28.6 times to reach the common loudness.
  struct Case {
    const char* what;
    int16_t peak;      // one sample of +peak, the next of -peak
    int16_t quiet;     // what the square's 112 becomes
    int16_t loudHigh;  // what +peak becomes
    int16_t loudLow;   // what -peak becomes
  };
  for (const Case& c : {
           // Its peaks leave room for the whole gain.
           Case{"room", 1000, 3188, 28467, -28468},
           // They would be cut off at full scale: the gain stops where the
           // loudest sample reaches it, whichever sign it has.
           Case{"soft passage, loud climax", 20000, 183, 32766, -32767},
           Case{"full-scale negative peak", -32768, 111, -32767, 32766},
       }) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> in = Square(112, 20000);
    in[5000] = c.peak;
    in[5001] = static_cast<int16_t>(-std::max<int32_t>(c.peak, -32767));
    const auto out = NormalizeAll(in);
    EXPECT_EQ(out[0], c.quiet);
    EXPECT_EQ(out[5000], c.loudHigh);
    EXPECT_EQ(out[5001], c.loudLow);
  }
}

TEST(Normalize, SilenceStaysSilentAndNearSilenceIsNotBlownUp) {
  EXPECT_EQ(NormalizeGain(0.0, 0), 65536);
  EXPECT_EQ(NormalizeAll(std::vector<int16_t>(4410, 0)), std::vector<int16_t>(4410, 0));
  // Dither of one step, and one lone step in digital silence: 32 times at
  // most, far below full scale.
  std::vector<int16_t> dither(44100);
  for (size_t i = 0; i < dither.size(); ++i)
    dither[i] = static_cast<int16_t>(i % 3 == 0 ? 1 : i % 3 == 1 ? -1 : 0);
  EXPECT_EQ(NormalizeAll(dither)[0], 32);
  // (Fewer than 512 samples: each is measured exactly.)
  std::vector<int16_t> blip(500, 0);
  blip[10] = 1;
  EXPECT_EQ(NormalizeAll(blip)[10], 32);
  EXPECT_EQ(NormalizeGain(1e-9, 1), 32 * 65536);
}

TEST(Normalize, OnlyPassZeroMeasuresAndACancelKeepsWhatWasSeen) {
  const Bytes pcm = Samples16(Square(3200, 44100 * 4));
  auto n = Normalize(MakePcm(pcm, kCdAudioFormat).get());
  EXPECT_EQ(n->GetPassCount(), 1);
  EXPECT_TRUE(n->RunPass(1, nullptr, nullptr));
  // Until the measurement the gain is 0: silence.
  EXPECT_EQ(ToSamples(ReadAll(n.get())), std::vector<int16_t>(44100 * 4, 0));

  int calls = 0;
  auto cancel = [](void* context, float) { return ++*static_cast<int*>(context) < 2; };
  ASSERT_TRUE(n->Reset());
  EXPECT_TRUE(n->RunPass(0, &calls, cancel));
  EXPECT_EQ(calls, 2);
  const auto out = ToSamples(ReadAll(n.get()));
  ASSERT_EQ(out.size(), 44100u * 4);
  EXPECT_EQ(out[0], 3200);
}

TEST(Normalize, RefusesSourcesThatAreNotSixteenBit) {
  EXPECT_TRUE(Normalize(MakePcm(Bytes(100), {2, 1, 44100}).get())->HasError());
  EXPECT_FALSE(
      zelk::adopt(MakeNormalizeFactory()->Create1(MakePcm(Bytes(4), kCdAudioFormat).get())));
  EXPECT_FALSE(
      zelk::adopt(MakeNormalizeFactory()->Create3(MakePcm(Bytes(4), kCdAudioFormat).get())));
}

}  // namespace
}  // namespace tesmond
