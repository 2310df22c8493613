#include <gtest/gtest.h>

#include "tests/wizard/wizard_test_support.h"
#include "wizard/audio/decoder_base.h"
#include "wizard/audio/wav_decoder.h"

namespace tesmond {
namespace {

using namespace testkit;

zelk::Ref<IAudioStream> Open(Bytes file, zelk::Ref<BytesStream>* keep = nullptr) {
  auto source = MakeBytesStream(std::move(file));
  if (keep)
    *keep = source;
  auto factory = MakeWavDecoderFactory();
  return zelk::adopt(factory->CreateStream(source.get()));
}

Bytes Ramp(size_t bytes) {
  Bytes b(bytes);
  for (size_t i = 0; i < bytes; ++i)
    b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

TEST(WavDecoder, DeliversTheDataChunkWithItsFormatAndDuration) {
  WavSpec spec;
  spec.pcm = Ramp(44100 * 4 / 2);  // half a second
  auto stream = Open(BuildWav(spec));
  ASSERT_FALSE(stream->HasError());
  AudioFormat f{};
  stream->GetFormat(&f);
  EXPECT_EQ(f.channels, 2u);
  EXPECT_EQ(f.bytesPerSample, 2u);
  EXPECT_EQ(f.sampleRate, 44100u);
  EXPECT_EQ(stream->GetDurationMs(), 500u);
  EXPECT_EQ(stream->GetLength(), spec.pcm.size());
  EXPECT_EQ(ReadAll(stream.get(), 1000), spec.pcm);
  EXPECT_TRUE(stream->IsEOF());

  // Reset goes back to the first data byte.
  ASSERT_TRUE(stream->Reset());
  EXPECT_FALSE(stream->IsEOF());
  EXPECT_EQ(ReadAll(stream.get(), 4096), spec.pcm);
}

TEST(WavDecoder, WalksOtherChunksAndCutsDataToWholeFrames) {
  WavSpec spec;
  spec.channels = 1;
  spec.bits = 8;
  spec.sampleRate = 8000;
  spec.chunksBeforeFmt = Chunk("JUNK", Ramp(6));
  spec.chunksBeforeData = Chunk("LIST", Ramp(5));  // odd size: a pad byte follows
  spec.pcm = Ramp(801);
  auto stream = Open(BuildWav(spec));
  ASSERT_FALSE(stream->HasError());
  EXPECT_EQ(stream->GetDurationMs(), 100u);
  EXPECT_EQ(ReadAll(stream.get()), spec.pcm);

  WavSpec stereo;
  stereo.pcm = Ramp(4 * 10 + 3);
  auto cut = Open(BuildWav(stereo));
  EXPECT_EQ(cut->GetLength(), 40u);
  EXPECT_EQ(ReadAll(cut.get()), Bytes(stereo.pcm.begin(), stereo.pcm.begin() + 40));
}

// A header that promises more audio than the file holds gives a track of
// what the file holds, and a note that says so; one with no audio at all is
// refused with its reason. A header whose sizes were never filled in (a
// recording cut off, a file written to a pipe) says nothing of the audio's
// length: the audio runs to the end of the file.
TEST(WavDecoder, TrackIsTheAudioTheFileHolds) {
  struct Case {
    const char* what;
    size_t pcmBytes;
    int64_t dataSize;
    uint64_t length;  // 0: refused
    const char* note;
    int64_t riffSize = -1;
  };
  const char* noLength =
      "its header gives its audio no length; the track is the 0:00.0 that "
      "the file holds";
  const Case cases[] = {
      {"header promises more", 400, 176400, 400,
       "its header promises 0:01.0 of audio, but the file "
       "holds only 0:00.0; the track is that long"},
      {"header promises a part frame more", 400, 403, 400, ""},
      {"more bytes after the data", 500, 400, 400, ""},
      {"data size 0", 400, 0, 0, "holds no audio"},
      {"header only", 0, 176400, 0, "its header promises 0:01.0 of audio, but the file holds none"},
      {"sizes never filled in", 400, 0, 400, noLength, 0},
      {"sizes of the header alone", 400, 0, 400, noLength, 36},
      {"sizes of a stream", 402, 0xFFFFFFFF, 400, noLength, 0xFFFFFFFF},
      {"sizes never filled in, no audio", 0, 0, 0, "holds no audio", 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavSpec spec;
    spec.pcm = Ramp(c.pcmBytes);
    spec.dataSize = c.dataSize;
    spec.riffSize = c.riffSize;
    auto stream = Open(BuildWav(spec));
    EXPECT_EQ(DecoderNote(stream.get()), c.note);
    if (c.length == 0) {
      EXPECT_TRUE(stream->HasError());
      continue;
    }
    ASSERT_FALSE(stream->HasError());
    EXPECT_EQ(stream->GetLength(), c.length);
    EXPECT_EQ(stream->GetDurationMs(), c.length * 1000 / (4 * 44100));
    EXPECT_EQ(ReadAll(stream.get(), 256), Bytes(spec.pcm.begin(), spec.pcm.begin() + c.length));
    EXPECT_TRUE(stream->IsEOF());
    // A second read after the end delivers nothing and keeps the end.
    uint32_t got = 99;
    AudioFormat f{};
    uint8_t buf[16];
    EXPECT_TRUE(stream->Read(buf, sizeof buf, &got, &f));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(stream->IsEOF());
  }
}

// A file cut short after it was opened (while its track is being written)
// fails the read where its audio ends, so the writer can say so; it is never
// passed on as silence.
TEST(WavDecoder, FileCutShortAfterOpeningFailsTheRead) {
  WavSpec spec;
  spec.pcm = Ramp(4000);
  zelk::Ref<BytesStream> source;
  auto stream = Open(BuildWav(spec), &source);
  ASSERT_FALSE(stream->HasError());
  source->CutTo(44 + 1000);
  Bytes buf(4000);
  uint32_t got = 0;
  AudioFormat f{};
  EXPECT_FALSE(stream->Read(buf.data(), 4000, &got, &f));
  EXPECT_EQ(got, 1000u);
  EXPECT_FALSE(stream->IsEOF());
  EXPECT_FALSE(stream->Read(buf.data(), 4000, &got, &f));
  EXPECT_EQ(got, 0u);
  // Skipping what is no longer there fails the same way.
  auto skipped = Open(BuildWav(spec), &source);
  source->CutTo(44 + 1000);
  EXPECT_FALSE(skipped->Read(nullptr, 4000, &got, &f));
}

TEST(WavDecoder, SourceReadErrorFailsTheRead) {
  WavSpec spec;
  spec.pcm = Ramp(4000);
  zelk::Ref<BytesStream> source;
  auto stream = Open(BuildWav(spec), &source);
  source->FailAfter(44 + 1000);
  Bytes buf(4000);
  uint32_t got = 0;
  AudioFormat f{};
  EXPECT_FALSE(stream->Read(buf.data(), 4000, &got, &f));
  EXPECT_EQ(got, 1000u);
}

TEST(WavDecoder, SkipBlockPassesTheRestAndResetComesBack) {
  WavSpec spec;
  spec.pcm = Ramp(4000);
  auto stream = Open(BuildWav(spec));
  uint32_t got = 0;
  AudioFormat f{};
  uint8_t first[100];
  ASSERT_TRUE(stream->Read(first, sizeof first, &got, &f));
  ASSERT_TRUE(stream->SkipBlock(&got, &f));
  EXPECT_EQ(got, 3900u);
  EXPECT_TRUE(stream->IsEOF());
  ASSERT_TRUE(stream->Reset());
  EXPECT_EQ(ReadAll(stream.get()), spec.pcm);
}

// Each refused file comes with its reason, in words the user can act on.
struct BadWav {
  const char* what;
  Bytes file;
  const char* note;  // part of the note
};

std::vector<BadWav> BadWavs() {
  std::vector<BadWav> bad;
  WavSpec ok;
  ok.pcm = Ramp(64);
  const Bytes good = BuildWav(ok);
  auto with = [&](const char* what, auto change, const char* note) {
    WavSpec s = ok;
    change(s);
    bad.push_back({what, BuildWav(s), note});
  };
  constexpr const char* kNotWav = "is not a WAV file: it does not begin with a RIFF WAVE header";
  constexpr const char* kNoFormat = "has no complete format chunk";
  bad.push_back({"empty file", {}, kNotWav});
  bad.push_back({"only RIFF", Bytes(good.begin(), good.begin() + 4), kNotWav});
  bad.push_back({"not RIFF",
                 [&] {
                   Bytes b = good;
                   b[0] = 'X';
                   return b;
                 }(),
                 kNotWav});
  bad.push_back({"not WAVE",
                 [&] {
                   Bytes b = good;
                   b[8] = 'A';
                   return b;
                 }(),
                 kNotWav});
  bad.push_back({"header cut inside fmt", Bytes(good.begin(), good.begin() + 30), kNoFormat});
  bad.push_back({"no data chunk", Bytes(good.begin(), good.begin() + 36),
                 "has no data chunk after its format chunk"});
  with(
      "compressed format tag", [](WavSpec& s) { s.formatTag = 3; },
      "its audio is not plain PCM (format tag 3); only PCM WAV files can be read");
  with(
      "extensible, 16-bit stereo", [](WavSpec& s) { s.formatTag = 0xFFFE; },
      "it is stored in the extensible WAV format; only plain PCM WAV files can be read");
  with(
      "extensible, 24-bit at 48 kHz",
      [](WavSpec& s) {
        s.formatTag = 0xFFFE;
        s.bits = 24;
        s.sampleRate = 48000;
      },
      "its sample rate is 48000 Hz");
  with(
      "three channels", [](WavSpec& s) { s.channels = 3; },
      "it has 3 channels; only mono and stereo files can be read");
  with(
      "no channels", [](WavSpec& s) { s.channels = 0; }, "it has 0 channels");
  with(
      "48 kHz", [](WavSpec& s) { s.sampleRate = 48000; },
      "its sample rate is 48000 Hz; only rates from 100 to 44100 Hz can be read");
  with(
      "99 Hz", [](WavSpec& s) { s.sampleRate = 99; }, "its sample rate is 99 Hz");
  with(
      "24-bit", [](WavSpec& s) { s.bits = 24; },
      "it has 24-bit samples; only 8- and 16-bit samples can be read");
  with(
      "block align wrong", [](WavSpec& s) { s.blockAlign = 3; },
      "its format chunk contradicts itself (block align 3 for 2 channels of 16 bits)");
  with(
      "fmt too small", [](WavSpec& s) { s.fmtSize = 14; }, kNoFormat);
  // Claims nearly 4 GiB: skipped, never read into memory.
  with(
      "huge fmt chunk", [](WavSpec& s) { s.fmtSizeField = 0xFFFFFFF0; }, kNoFormat);
  with(
      "huge chunk before fmt",
      [](WavSpec& s) { s.chunksBeforeFmt = {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xFF}; },
      kNoFormat);
  return bad;
}

TEST(WavDecoder, MalformedFilesEndInAnErrorWithTheirReason) {
  for (const BadWav& c : BadWavs()) {
    SCOPED_TRACE(c.what);
    auto stream = Open(c.file);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->HasError());
    EXPECT_FALSE(stream->IsOk());
    EXPECT_NE(DecoderNote(stream.get()).find(c.note), std::string::npos)
        << DecoderNote(stream.get());
    uint8_t buf[64];
    uint32_t got = 7;
    AudioFormat f{};
    EXPECT_FALSE(stream->Read(buf, sizeof buf, &got, &f));
    EXPECT_EQ(got, 0u);
  }
}

TEST(WavDecoder, LargeFmtChunkWithExtraBytesIsAccepted) {
  WavSpec spec;
  spec.fmtSize = 0x20001;  // odd: a pad byte follows
  spec.pcm = Ramp(64);
  auto stream = Open(BuildWav(spec));
  ASSERT_FALSE(stream->HasError());
  EXPECT_EQ(ReadAll(stream.get()), spec.pcm);
}

// The builder the WAV tests rest on writes files that a real reader accepts.
TEST(WavDecoder, BuiltFilesAreAcceptedBySox) {
  WavSpec spec;
  spec.channels = 1;
  spec.sampleRate = 22050;
  spec.chunksBeforeData = Chunk("LIST", Ramp(5));
  spec.pcm = Ramp(22050 * 2);
  TempFile file(".wav");
  ASSERT_FALSE(file.path().empty());
  WriteFileBytes(file.path(), BuildWav(spec));
  for (const auto& [option, expected] :
       {std::pair{"-r", "22050\n"}, {"-c", "1\n"}, {"-s", "22050\n"}, {"-b", "16\n"}}) {
    SCOPED_TRACE(option);
    const CommandResult r = RunCommand(std::string("sox --i ") + option + " " + file.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, expected);
  }
}

}  // namespace
}  // namespace tesmond
