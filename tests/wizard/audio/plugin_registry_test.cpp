/*
 * Checks that a registry hands out decoder, filter and encoder factories by extension or name,
 * with and without a codec plug-in, and that what it handed out stays usable as the registry lets
 * go. Each registry test loads first and looks up afterwards. A Find call gives the caller a
 * reference of its own, so results go through zelk::adopt. The last test stands apart and drives
 * TrackProgress by hand with a callback that records its fractions.
 */
#include "wizard/audio/plugin_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/wizard/wizard_test_support.h"
#include "wizard/audio/track_progress.h"

namespace tesmond {
namespace {

using namespace testkit;

// The name is copied into the returned string before the adopted reference is released. A lookup
// that finds nothing gives an empty string.
std::string DecoderName(CPluginRegistry& registry, const char* extension) {
  auto decoder = zelk::adopt(registry.FindDecoder(extension));
  return decoder ? decoder->GetName() : "";
}

TEST(PluginRegistry, FindsTheBuiltInFactories) {
  CPluginRegistry registry;
  // The test program's own folder holds no codec plug-in.
  registry.LoadAll();
  EXPECT_EQ(registry.GetDecoderCount(), 2);
  EXPECT_EQ(DecoderName(registry, "mp3"), "MP3Decode");
  EXPECT_EQ(DecoderName(registry, "MP3"), "MP3Decode");
  EXPECT_EQ(DecoderName(registry, "Wav"), "WAVEDecode");
  EXPECT_EQ(DecoderName(registry, "ogg"), "");
  EXPECT_EQ(DecoderName(registry, ""), "");

  for (const char* name : {"CONVERT2CDA", "NORMALIZE"}) {
    auto filter = zelk::adopt(registry.FindFilter(name));
    ASSERT_TRUE(filter) << name;
    EXPECT_STREQ(filter->GetName(), name);
  }
  // Filter and encoder names are matched with their case, unlike the extensions above.
  EXPECT_FALSE(zelk::adopt(registry.FindFilter("normalize")));
  auto encoder = zelk::adopt(registry.FindEncoder("RAWENCODER"));
  ASSERT_TRUE(encoder);
  EXPECT_EQ(encoder->Reserved1(nullptr), nullptr);
  EXPECT_EQ(encoder->Reserved2(), 0);
  EXPECT_FALSE(zelk::adopt(registry.FindEncoder("rawencoder")));
}

TEST(PluginRegistry, CodecPluginDecoderWinsForTheExtensionsItClaims) {
  CPluginRegistry registry;
  registry.LoadAll(WIZARD_PLUGIN_DIR);
  ASSERT_EQ(registry.GetDecoderCount(), 3);
  // The plug-in's decoder stands ahead of the two built-in ones and gets mp3, which MP3Decode
  // answers without it. It does not claim wav, so that still reaches WAVEDecode.
  EXPECT_STREQ(registry.GetDecoder(0)->GetName(), "TestDecode");
  EXPECT_EQ(DecoderName(registry, "mp3"), "TestDecode");
  EXPECT_EQ(DecoderName(registry, "TST"), "TestDecode");
  EXPECT_EQ(DecoderName(registry, "wav"), "WAVEDecode");
  EXPECT_TRUE(zelk::adopt(registry.FindEncoder("TESTENCODER")));
  EXPECT_TRUE(zelk::adopt(registry.FindEncoder("RAWENCODER")));
  EXPECT_EQ(registry.GetDecoder(3), nullptr);
  EXPECT_EQ(registry.GetDecoder(-1), nullptr);
}

TEST(PluginRegistry, ReferencesOutliveReleasesAndUnloading) {
  CPluginRegistry registry;
  registry.LoadAll("/nonexistent");
  // Left raw so that the test can release it by hand and see the count fall from 2 to 1. From then
  // on the pointer is only borrowed from the registry and must not be used after UnloadAll.
  IDecoderFactory* wav = registry.FindDecoder("wav");
  ASSERT_TRUE(wav);
  // The registry's own reference keeps the factory alive.
  EXPECT_EQ(wav->Release(), 1);
  EXPECT_STREQ(wav->GetName(), "WAVEDecode");

  // A stream keeps working after its factory has gone.
  WavSpec spec;
  spec.pcm = Bytes(400, 9);
  auto stream = zelk::adopt(wav->CreateStream(MakeBytesStream(BuildWav(spec)).get()));
  registry.UnloadAll();
  EXPECT_EQ(registry.GetDecoderCount(), 0);
  EXPECT_FALSE(zelk::adopt(registry.FindDecoder("wav")));
  EXPECT_EQ(ReadAll(stream.get()), spec.pcm);

  registry.LoadAll("/nonexistent");
  EXPECT_EQ(DecoderName(registry, "wav"), "WAVEDecode");
}

TEST(TrackProgress, FoldsThePassIntoOneFractionAndRemembersACancel) {
  struct Seen {
    std::vector<float> fractions;
    bool answer = true;
  } seen;
  TrackProgress progress;
  progress.context = &seen;
  progress.callback = [](void* context, float fraction) {
    auto* s = static_cast<Seen*>(context);
    s->fractions.push_back(fraction);
    return s->answer;
  };
  progress.passCount = 2;
  EXPECT_TRUE(TrackProgress::Report(&progress, 0.5f));
  progress.passIndex = 1;
  EXPECT_TRUE(TrackProgress::Report(&progress, 0.5f));
  EXPECT_EQ(seen.fractions, (std::vector<float>{0.25f, 0.75f}));
  EXPECT_FALSE(progress.cancelled);
  // A pass that runs over its share, or reports less than before, is held.
  EXPECT_TRUE(TrackProgress::Report(&progress, 1.7f));
  EXPECT_TRUE(TrackProgress::Report(&progress, 0.2f));
  progress.passIndex = 0;
  EXPECT_TRUE(TrackProgress::Report(&progress, 0.9f));
  // In pass 1 of 2, 1.7 would give (1 + 1.7) / 2 = 1.35 and is held to 1.0. The later reports
  // would give 0.6 and 0.45, and both stay at 1.0.
  EXPECT_EQ(seen.fractions, (std::vector<float>{0.25f, 0.75f, 1.0f, 1.0f, 1.0f}));
  seen.answer = false;
  EXPECT_FALSE(progress.CompletePass());
  EXPECT_TRUE(progress.cancelled);

  // With no callback set, a report answers true, so the work goes on.
  TrackProgress silent;
  EXPECT_TRUE(TrackProgress::Report(&silent, 0.5f));
}

}  // namespace
}  // namespace tesmond
