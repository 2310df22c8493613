#include "wizard/audio/mp3_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/wizard/engine_session.h"
#include "tests/wizard/wizard_test_support.h"
#include "wizard/audio/convert2cda.h"

namespace tesmond {
namespace {

using namespace testkit;

struct Mp3Fixture {
  uint32_t rate;
  uint32_t channels;
  const char* kind;
  std::string Name() const {
    return "tone_" + std::to_string(rate) + "_" + std::to_string(channels) + "_" + kind;
  }
};

std::vector<Mp3Fixture> AllFixtures() {
  std::vector<Mp3Fixture> all;
  for (uint32_t rate : {22050u, 32000u, 44100u, 48000u}) {
    for (uint32_t channels : {1u, 2u}) {
      for (const char* kind : {"cbr", "vbr"})
        all.push_back({rate, channels, kind});
    }
  }
  return all;
}

zelk::Ref<IAudioStream> OpenMp3(zelk::IDataStream* source) {
  return zelk::adopt(MakeMp3DecoderFactory()->CreateStream(source));
}

Bytes Mp3Bytes(const Mp3Fixture& f) {
  return ReadFileBytes(FixturePath(f.Name() + ".mp3"));
}

// Every fixture: the length that the analysis finds is exactly what decoding
// then delivers, and that is the PCM the mpg123 program makes of the file.
TEST(Mp3Decoder, DecodesEveryFixtureToItsAnalysedLengthAsMpg123Does) {
  for (const Mp3Fixture& f : AllFixtures()) {
    SCOPED_TRACE(f.Name());
    const Bytes file = Mp3Bytes(f);
    ASSERT_GT(file.size(), 1000u);
    auto mp3 = OpenMp3(MakeBytesStream(file).get());
    ASSERT_FALSE(mp3->HasError());
    EXPECT_NEAR(static_cast<double>(mp3->GetDurationMs()), 1200.0, 60.0);
    AudioFormat format{};
    mp3->GetFormat(&format);
    EXPECT_EQ(format.sampleRate, f.rate);
    EXPECT_EQ(format.channels, f.channels);
    EXPECT_EQ(format.bytesPerSample, 2u);

    ASSERT_TRUE(mp3->Analyze(nullptr, nullptr));
    const Bytes pcm = ReadAll(mp3.get(), 10000);
    EXPECT_TRUE(mp3->IsEOF());
    EXPECT_EQ(pcm.size(), mp3->GetLength());
    const Bytes reference = ReadFileBytes(FixturePath(f.Name() + ".raw"));
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(pcm.size(), reference.size());
    EXPECT_TRUE(pcm == reference);

    // The conversion's own analysis agrees with what it then delivers.
    ASSERT_TRUE(mp3->Reset());
    auto cd = zelk::adopt(MakeConvert2CdaFactory()->Create3(mp3.get()));
    ASSERT_TRUE(cd->Analyze(nullptr, nullptr));
    EXPECT_EQ(ReadAll(cd.get(), 4096).size(), cd->GetLength());
  }
}

// Each piece carries the format of its own bytes, also where the format
// changes inside the stream, so the conversion counts and converts alike.
TEST(Mp3Decoder, FormatChangesInsideTheStreamEndAPiece) {
  auto mp3 = OpenMp3(MakeBytesStream(ReadFileBytes(FixturePath("mixed_formats.mp3"))).get());
  ASSERT_FALSE(mp3->HasError());
  ASSERT_TRUE(mp3->Analyze(nullptr, nullptr));
  Bytes pcm;
  std::vector<std::pair<uint32_t, uint32_t>> formats;
  Bytes buf(1 << 18);
  while (!mp3->IsEOF()) {
    uint32_t got = 0;
    AudioFormat f{};
    ASSERT_TRUE(mp3->Read(buf.data(), static_cast<uint32_t>(buf.size()), &got, &f));
    pcm.insert(pcm.end(), buf.begin(), buf.begin() + got);
    if (got && (formats.empty() || formats.back() != std::pair{f.channels, f.sampleRate})) {
      formats.emplace_back(f.channels, f.sampleRate);
    }
  }
  EXPECT_EQ(pcm.size(), mp3->GetLength());
  // The first part decodes as the file it came from does on its own.
  const Bytes first = ReadFileBytes(FixturePath("tone_22050_1_cbr.raw"));
  ASSERT_GT(pcm.size(), first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), pcm.begin()));
  EXPECT_EQ(formats,
            (std::vector<std::pair<uint32_t, uint32_t>>{{1, 22050}, {2, 22050}, {2, 44100}}));

  ASSERT_TRUE(mp3->Reset());
  auto cd = zelk::adopt(MakeConvert2CdaFactory()->Create3(mp3.get()));
  ASSERT_TRUE(cd->Analyze(nullptr, nullptr));
  EXPECT_EQ(ReadAll(cd.get(), 4096).size(), cd->GetLength());
}

// The same over the engine's own file streams, whose seeking the decoder's
// look at the end of the file exercises.
TEST(Mp3Decoder, DecodesOverEngineFileStreams) {
  EngineSession engine;
  ASSERT_TRUE(engine.manager());
  for (const Mp3Fixture& f : AllFixtures()) {
    SCOPED_TRACE(f.Name());
    auto path = zelk::adopt(engine.manager()->CreateString(FixturePath(f.Name() + ".mp3").c_str()));
    auto file = zelk::adopt(engine.manager()->CreateFileStream(path.get(), 0, 0));
    ASSERT_TRUE(file);
    auto mp3 = OpenMp3(file.get());
    ASSERT_FALSE(mp3->HasError());
    ASSERT_TRUE(mp3->Analyze(nullptr, nullptr));
    const Bytes pcm = ReadAll(mp3.get(), 8192);
    EXPECT_EQ(pcm.size(), mp3->GetLength());
    EXPECT_TRUE(pcm == ReadFileBytes(FixturePath(f.Name() + ".raw")));
  }
}

TEST(Mp3Decoder, LengthBecomesKnownOnTheFirstFullPass) {
  auto mp3 = OpenMp3(MakeBytesStream(Mp3Bytes({44100, 2, "cbr"})).get());
  uint64_t skipped = 0;
  for (int i = 0; i < 100000 && !mp3->IsEOF(); ++i) {
    uint32_t got = 0;
    AudioFormat f{};
    ASSERT_TRUE(mp3->SkipBlock(&got, &f));
    skipped += got;
  }
  EXPECT_EQ(mp3->GetLength(), skipped);
  ASSERT_TRUE(mp3->Reset());
  EXPECT_EQ(ReadAll(mp3.get(), 777).size(), skipped);
}

TEST(Mp3Decoder, ProgressFollowsTheFileAndCancelLeavesTheLengthUnknown) {
  auto mp3 = OpenMp3(MakeBytesStream(Mp3Bytes({48000, 2, "vbr"})).get());
  std::vector<float> seen;
  ASSERT_TRUE(mp3->Analyze(&seen, [](void* c, float f) {
    static_cast<std::vector<float>*>(c)->push_back(f);
    return true;
  }));
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LE(seen.back(), 1.0f);
  EXPECT_GT(seen.back(), 0.9f);

  EXPECT_FALSE(mp3->Analyze(nullptr, [](void*, float) { return false; }));
  EXPECT_EQ(mp3->GetLength(), 0u);
}

TEST(Mp3Decoder, FileThatShrinksAfterTheAnalysisIsPaddedToTheAnalysedLength) {
  const Bytes file = Mp3Bytes({44100, 2, "cbr"});
  auto source = MakeBytesStream(file);
  auto mp3 = OpenMp3(source.get());
  ASSERT_TRUE(mp3->Analyze(nullptr, nullptr));
  const uint64_t length = mp3->GetLength();
  const Bytes full = ReadAll(mp3.get(), 4096);
  ASSERT_EQ(full.size(), length);

  source->CutTo(file.size() / 2);
  ASSERT_TRUE(mp3->Reset());
  const Bytes padded = ReadAll(mp3.get(), 100000);
  ASSERT_EQ(padded.size(), length);
  EXPECT_TRUE(mp3->IsEOF());
  // A decoded beginning, then nothing but zeros.
  const size_t zerosFrom =
      padded.size() - static_cast<size_t>(std::find_if(padded.rbegin(), padded.rend(),
                                                       [](uint8_t b) { return b != 0; }) -
                                          padded.rbegin());
  EXPECT_GT(zerosFrom, length / 3);
  EXPECT_LT(zerosFrom, length * 2 / 3);
  EXPECT_TRUE(std::equal(padded.begin(), padded.begin() + static_cast<std::ptrdiff_t>(length / 3),
                         full.begin()));

  uint8_t buf[64];
  uint32_t got = 1;
  AudioFormat f{};
  EXPECT_TRUE(mp3->Read(buf, sizeof buf, &got, &f));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(mp3->IsEOF());
}

TEST(Mp3Decoder, TruncatedFilesDecodeWhatTheyHold) {
  const Bytes file = Mp3Bytes({32000, 1, "vbr"});
  for (size_t cut : {file.size() / 2, file.size() / 2 + 1, file.size() - 7}) {
    SCOPED_TRACE(cut);
    auto mp3 = OpenMp3(
        MakeBytesStream(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)))
            .get());
    ASSERT_FALSE(mp3->HasError());
    ASSERT_TRUE(mp3->Analyze(nullptr, nullptr));
    EXPECT_GT(mp3->GetLength(), 0u);
    EXPECT_EQ(ReadAll(mp3.get(), 5000).size(), mp3->GetLength());
    EXPECT_FALSE(mp3->HasError());
  }
}

// An ID3v2 tag of `size` bytes after its header: one title frame, then
// padding, as taggers leave room for a picture or later edits.
Bytes Id3v2Tag(uint32_t size) {
  Bytes b = {'I', 'D', '3', 3, 0, 0};
  for (int shift : {21, 14, 7, 0})
    b.push_back(static_cast<uint8_t>((size >> shift) & 0x7F));
  const Bytes frame = {'T', 'I', 'T', '2', 0, 0, 0, 5, 0, 0, 0, 'T', 'o', 'n', 'e'};
  b.insert(b.end(), frame.begin(), frame.end());
  b.resize(10 + size);
  return b;
}

// The duration known before decoding is what the playlist and the time scale
// show and what the capacity check adds up, so it is the length the file
// plays, also where no header frame counts the frames or the header frame
// counts frames the file no longer holds.
TEST(Mp3Decoder, DurationBeforeDecodingIsWhatTheFilePlays) {
  TempFile vbrUntagged(".mp3");
  TempFile cbrUntagged(".mp3");
  const std::string tone = FixturePath("tone_44100_2.wav");
  // -t: no header frame (no frame count, no gapless information).
  ASSERT_EQ(
      RunCommand("lame --quiet -t --resample 44.1 -V 5 " + tone + " " + vbrUntagged.path()).status,
      0);
  ASSERT_EQ(
      RunCommand("lame --quiet -t --resample 44.1 -b 64 " + tone + " " + cbrUntagged.path()).status,
      0);
  const Bytes vbr = ReadFileBytes(vbrUntagged.path());
  const Bytes cbr = ReadFileBytes(cbrUntagged.path());
  const Bytes counted = Mp3Bytes({44100, 2, "vbr"});
  auto behindTag = [](const Bytes& file) {
    Bytes b = Id3v2Tag(100000);
    b.insert(b.end(), file.begin(), file.end());
    return b;
  };
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"variable bit rate, no header frame", vbr},
      {"variable bit rate, no header frame, behind a large tag", behindTag(vbr)},
      {"constant bit rate, no header frame, behind a large tag", behindTag(cbr)},
      {"cut to its first half, the header frame counting the whole",
       Bytes(counted.begin(), counted.begin() + static_cast<std::ptrdiff_t>(counted.size() / 2))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile mp3(".mp3");
    TempFile raw(".raw");
    WriteFileBytes(mp3.path(), c.file);
    ASSERT_EQ(RunCommand("mpg123 -q -O " + raw.path() + " " + mp3.path() + " 2>/dev/null").status,
              0);
    const double playedMs = static_cast<double>(ReadFileBytes(raw.path()).size()) * 1000.0 / 176400;
    ASSERT_GT(playedMs, 300.0);
    auto decoded = OpenMp3(MakeBytesStream(c.file).get());
    ASSERT_FALSE(decoded->HasError());
    // Within about one frame: a cut frame counts, but does not decode.
    EXPECT_NEAR(static_cast<double>(decoded->GetDurationMs()), playedMs, 40.0);
  }
}

// Past more junk than the decoder searches for its next frame the audio has
// ended, as the mpg123 program ends it: a tag it does not know at the end, or
// a damaged stretch, leaves a track of what decodes instead of a failed
// write.
TEST(Mp3Decoder, JunkBeyondTheResyncLimitEndsTheAudioAsMpg123Does) {
  const Bytes file = Mp3Bytes({44100, 2, "cbr"});
  Bytes trailing = file;
  trailing.insert(trailing.end(), 2000, ' ');
  Bytes inside = file;
  inside.insert(inside.begin() + static_cast<std::ptrdiff_t>(file.size() / 2), 3000, 'A');
  for (const auto& [what, bytes] :
       {std::pair{"junk at the end", trailing}, {"junk inside", inside}}) {
    SCOPED_TRACE(what);
    TempFile mp3(".mp3");
    TempFile raw(".raw");
    WriteFileBytes(mp3.path(), bytes);
    ASSERT_EQ(RunCommand("mpg123 -q -O " + raw.path() + " " + mp3.path() + " 2>/dev/null").status,
              0);
    const Bytes reference = ReadFileBytes(raw.path());
    ASSERT_FALSE(reference.empty());

    auto decoded = OpenMp3(MakeBytesStream(bytes).get());
    ASSERT_TRUE(decoded->Analyze(nullptr, nullptr));
    EXPECT_EQ(decoded->GetLength(), reference.size());
    EXPECT_TRUE(ReadAll(decoded.get(), 8192) == reference);
    EXPECT_FALSE(decoded->HasError());

    auto cd =
        zelk::adopt(MakeConvert2CdaFactory()->Create3(OpenMp3(MakeBytesStream(bytes).get()).get()));
    ASSERT_TRUE(cd->Analyze(nullptr, nullptr));
    EXPECT_EQ(cd->GetLength(), reference.size());
    EXPECT_EQ(ReadAll(cd.get(), 4096).size(), cd->GetLength());
    EXPECT_FALSE(cd->HasError());
  }
}

TEST(Mp3Decoder, SourceReadErrorFailsTheStream) {
  auto source = MakeBytesStream(Mp3Bytes({44100, 2, "cbr"}));
  auto mp3 = OpenMp3(source.get());
  ASSERT_TRUE(mp3->Analyze(nullptr, nullptr));
  source->FailAfter(3000);
  ASSERT_TRUE(mp3->Reset());
  Bytes buf(4096);
  bool failed = false;
  for (int i = 0; i < 1000 && !failed && !mp3->IsEOF(); ++i) {
    uint32_t got = 0;
    AudioFormat f{};
    failed = !mp3->Read(buf.data(), 4096, &got, &f);
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(mp3->HasError());
}

// An ID3v2 tag with one title frame and no audio after it.
Bytes TagOnly() {
  Bytes b = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 15, 'T', 'I', 'T', '2', 0, 0, 0, 5, 0, 0, 0};
  for (char c : std::string("Tone"))
    b.push_back(static_cast<uint8_t>(c));
  return b;
}

TEST(Mp3Decoder, MalformedFilesEndInAnError) {
  const Bytes real = Mp3Bytes({44100, 2, "cbr"});
  Bytes text;
  for (int i = 0; i < 300; ++i) {
    for (char c : std::string("This is not an MPEG audio file.\n"))
      text.push_back(static_cast<uint8_t>(c));
  }
  WavSpec wav;
  wav.pcm = Bytes(4000, 0x55);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"tag and no audio", TagOnly()},
      {"text", text},
      {"a WAV file", BuildWav(wav)},
      {"one frame header only", Bytes(real.begin(), real.begin() + 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto mp3 = OpenMp3(MakeBytesStream(c.file).get());
    ASSERT_TRUE(mp3);
    if (!mp3->HasError()) {
      // Whatever opens must at least find nothing to deliver.
      EXPECT_FALSE(mp3->Analyze(nullptr, nullptr));
      EXPECT_EQ(mp3->GetLength(), 0u);
    } else {
      uint8_t buf[64];
      uint32_t got = 1;
      AudioFormat f{};
      EXPECT_FALSE(mp3->Read(buf, sizeof buf, &got, &f));
      EXPECT_EQ(got, 0u);
      EXPECT_FALSE(mp3->IsOk());
    }
  }
}

// A scripted decoder in place of the library: each creation (the stream's
// own, then one per reset) starts the next script, a list of (result, bytes)
// answers, the last script repeating; after its last answer it answers "end".
struct ScriptedDecoder {
  struct Answer {
    int32_t result;
    uint32_t bytes;
  };
  static inline std::vector<std::vector<Answer>> scripts;
  static inline size_t created = 0;
  static inline std::vector<Answer> current;
  static inline size_t next = 0;

  static int32_t Create(MpegDecoder** d, const MpegCallbacks*, void*) {
    current = created < scripts.size() ? scripts[created] : scripts.back();
    ++created;
    next = 0;
    *d = reinterpret_cast<MpegDecoder*>(&current);
    return 0;
  }
  static void Destroy(MpegDecoder*) {}
  static int32_t Decode(MpegDecoder* d, void* buffer, uint32_t size, uint32_t* decoded) {
    const int32_t result = DecodeNoOutput(d, decoded);
    *decoded = std::min(*decoded, size);
    if (buffer)
      std::memset(buffer, 0x11, *decoded);
    return result;
  }
  static int32_t DecodeNoOutput(MpegDecoder*, uint32_t* decoded) {
    if (next >= current.size()) {
      *decoded = 0;
      return kMpegEnd;
    }
    *decoded = current[next].bytes;
    return current[next++].result;
  }
  static int32_t Duration(MpegDecoder*, int64_t* ms) {
    *ms = 1000;
    return 0;
  }
  static int32_t Format(MpegDecoder*, MpegOutputFormat* f) {
    *f = {16, 44100, 2};
    return 0;
  }
  static constexpr MpegDecoderApi kApi{Create, Destroy, Decode, DecodeNoOutput, Duration, Format};

  static zelk::Ref<IAudioStream> Open(std::vector<std::vector<Answer>> s) {
    scripts = std::move(s);
    created = 0;
    return zelk::adopt(MakeMp3DecoderFactory(kApi)->CreateStream(MakeBytesStream({}).get()));
  }
};

TEST(Mp3Decoder, FinalShortDecodeIsPaddedInTheSameCall) {
  // Made, analysed, then read: the file has shrunk before the read.
  const std::vector<ScriptedDecoder::Answer> full = {
      {kMpegMore, 1000}, {kMpegMore, 1000}, {kMpegEnd, 1000}};
  auto mp3 = ScriptedDecoder::Open({full, full, {{kMpegMore, 1000}, {kMpegEnd, 600}}});
  ASSERT_TRUE(mp3->Analyze(nullptr, nullptr));
  EXPECT_EQ(mp3->GetLength(), 3000u);
  Bytes buf(4096, 0xEE);
  uint32_t got = 0;
  AudioFormat f{};
  ASSERT_TRUE(mp3->Read(buf.data(), 4096, &got, &f));
  EXPECT_EQ(got, 1000u);
  ASSERT_TRUE(mp3->Read(buf.data(), 4096, &got, &f));
  EXPECT_EQ(got, 2000u);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 600), Bytes(600, 0x11));
  EXPECT_EQ(Bytes(buf.begin() + 600, buf.begin() + 2000), Bytes(1400, 0));
  EXPECT_EQ(buf[2000], 0xEE);
  EXPECT_TRUE(mp3->IsEOF());
}

TEST(Mp3Decoder, DecoderThatKeepsAnsweringMoreWithNothingIsStopped) {
  const std::vector<ScriptedDecoder::Answer> stuck(100000, {kMpegMore, 0});
  auto mp3 = ScriptedDecoder::Open({stuck});
  EXPECT_FALSE(mp3->Analyze(nullptr, nullptr));
  EXPECT_LT(ScriptedDecoder::next, 1000u);
  ASSERT_TRUE(mp3->Reset());
  uint8_t buf[64];
  int calls = 0;
  while (!mp3->IsEOF() && calls < 1000) {
    uint32_t got = 1;
    AudioFormat f{};
    ASSERT_TRUE(mp3->Read(buf, sizeof buf, &got, &f));
    EXPECT_EQ(got, 0u);
    ++calls;
  }
  EXPECT_TRUE(mp3->IsEOF());
  EXPECT_LT(calls, 1000);

  // A decoder error is an error of the stream, for good.
  auto failing = ScriptedDecoder::Open({{{kMpegMore, 100}, {kMpegError, 0}}});
  uint32_t got = 0;
  AudioFormat f{};
  ASSERT_TRUE(failing->Read(buf, sizeof buf, &got, &f));
  EXPECT_FALSE(failing->Read(buf, sizeof buf, &got, &f));
  EXPECT_TRUE(failing->HasError());
  EXPECT_FALSE(failing->Read(buf, sizeof buf, &got, &f));
}

}  // namespace
}  // namespace tesmond
