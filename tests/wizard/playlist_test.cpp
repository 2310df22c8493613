#include "wizard/playlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/streams/backup_on_error_stream.h"
#include "engine/streams/zero_fill_stream.h"
#include "engine_session.h"
#include "tests/engine/streams/stream_test_support.h"
#include "wizard/audio/mp3_decoder.h"
#include "wizard_test_support.h"

namespace tesmond {
namespace {

using namespace testkit;

PlaylistEntry EntryFor(const std::string& path) {
  PlaylistEntry e;
  e.path = path;
  e.title = TitleOfPath(path);
  return e;
}

std::vector<std::string> Titles(CPlaylist& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i)
    out.push_back(list.GetEntry(i).title);
  return out;
}

TEST(Playlist, EditsKeepTheOrderAndTheStreams) {
  CPluginRegistry registry;
  CPlaylist list(registry);
  EXPECT_TRUE(list.GetNormalize());
  EXPECT_EQ(list.Insert(EntryFor("/music/a.mp3"), -1), 0);
  EXPECT_EQ(list.Insert(EntryFor("/music/c.wav"), -1), 1);
  EXPECT_EQ(list.Insert(EntryFor("/music/b.x.mp3"), 1), 1);
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"a", "b.x", "c"}));

  auto stream = MakeBytesStream(Bytes(10));
  list.GetEntry(0).stream = zelk::share<zelk::IDataStream>(stream.get());
  list.Move(0, 2);
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"b.x", "c", "a"}));
  EXPECT_EQ(list.GetEntry(2).stream.get(), stream.get());
  EXPECT_EQ(stream->AddRef(), 3);  // the test, the entry and this call
  stream->Release();

  list.Remove(2);
  EXPECT_EQ(stream->AddRef(), 2);
  stream->Release();

  list.GetEntry(0).invalid = true;
  list.GetEntry(1).invalid = true;
  list.RemoveInvalid();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(TitleOfPath("/a.b/noext"), "noext");
  EXPECT_EQ(TitleOfPath(".hidden"), ".hidden");
}

class PlaylistChains : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_.manager());
    registry_.LoadAll(WIZARD_PLUGIN_DIR);
  }
  int Add(const std::string& path) { return list_.Insert(EntryFor(path), -1); }

  EngineSession engine_;
  CPluginRegistry registry_;
  CPlaylist list_{registry_};
};

TEST_F(PlaylistChains, ProbeTellsDecodableFilesFromTheRest) {
  TempFile text(".mp3");
  WriteFileBytes(text.path(), Bytes(3000, 'x'));
  // An ID3v2 tag with one title frame and no audio after it.
  TempFile tagOnly(".mp3");
  WriteFileBytes(tagOnly.path(), {'I', 'D', '3', 3, 0, 0, 0, 0, 0,   15,  'T', 'I', 'T',
                                  '2', 0,   0,   0, 5, 0, 0, 0, 'T', 'o', 'n', 'e'});
  const Bytes whole = ReadFileBytes(FixturePath("tone_44100_2_cbr.mp3"));
  TempFile truncated(".MP3");
  WriteFileBytes(truncated.path(), Bytes(whole.begin(), whole.begin() + 3001));
  TempFile noExtension;
  const Bytes wav = ReadFileBytes(FixturePath("tone_44100_2.wav"));
  WriteFileBytes(noExtension.path(), wav);
  // Cut after half a second of audio, and right after the header: the
  // header still promises the whole tone.
  TempFile cutWav(".wav");
  WriteFileBytes(cutWav.path(), Bytes(wav.begin(), wav.begin() + 44 + 88200));
  TempFile headerOnly(".wav");
  WriteFileBytes(headerOnly.path(), Bytes(wav.begin(), wav.begin() + 44));
  TempFile emptyWav(".wav");
  WriteFileBytes(emptyWav.path(), {});
  TempFile otherFormat(".ogg");
  WriteFileBytes(otherFormat.path(), wav);
  const std::string folder = std::filesystem::path(FixturePath("tone_22050_1.wav")).parent_path();
  // Without the test plug-in, which claims mp3, so the built-in decoder runs.
  CPluginRegistry builtIn;
  builtIn.LoadAll("/nonexistent");
  CPlaylist list(builtIn);
  // Every refused file says why, so the user can do something about it; a
  // usable one says only how its track differs from what the file claims.
  const struct {
    std::string path;
    bool valid;
    uint32_t durationMs;
    const char* note = nullptr;  // part of the entry's note; null: no note
  } cases[] = {
      {FixturePath("tone_44100_2_vbr.mp3"), true, 1200},
      {FixturePath("tone_22050_1.wav"), true, 1200},
      {noExtension.path(), false, 0,
       "its name has no extension that tells its format; known formats: .mp3, .wav"},
      {text.path(), false, 0, "holds no MPEG audio that can be decoded"},
      {tagOnly.path(), false, 0, "holds no MPEG audio that can be decoded"},
      // 3001 bytes at 64 kbit/s: the frames the file holds, not the 1.2 s
      // that its header frame counts.
      {truncated.path(), true, 339},
      {FixturePath("no_such_file.wav"), false, 0, "there is no such file"},
      {folder, false, 0, "is a folder, not a file"},
      {emptyWav.path(), false, 0, "is empty"},
      {otherFormat.path(), false, 0,
       "files ending in .ogg cannot be read; known formats: .mp3, .wav"},
      {cutWav.path(), true, 500, "its header promises 0:01.2 of audio"},
      {headerOnly.path(), false, 0, "but the file holds none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const int i = list.Insert(EntryFor(c.path), -1);
    EXPECT_EQ(list.Probe(i), c.valid);
    EXPECT_EQ(list.GetEntry(i).invalid, !c.valid);
    EXPECT_NEAR(list.GetEntry(i).durationMs, c.durationMs, 30u);
    const std::string& note = list.GetEntry(i).note;
    if (c.note)
      EXPECT_NE(note.find(c.note), std::string::npos) << note;
    else
      EXPECT_EQ(note, "");
  }
  list.RemoveInvalid();
  EXPECT_EQ(list.GetCount(), 4);
}

TEST_F(PlaylistChains, WavTrackReachesTheEngineUnchanged) {
  list_.SetNormalize(false);
  const std::string path = FixturePath("tone_44100_2.wav");
  const int i = Add(path);
  auto stream = zelk::adopt(list_.CreateTrackStream(i, nullptr, nullptr));
  ASSERT_TRUE(stream);
  EXPECT_FALSE(list_.GetEntry(i).invalid);
  EXPECT_EQ(list_.GetEntry(i).stream.get(), stream.get());
  EXPECT_EQ(list_.GetEntry(i).durationMs, 1200u);
  const Bytes file = ReadFileBytes(path);
  const uint64_t pcmBytes = 44100 * 4 * 12 / 10;
  EXPECT_EQ(stream->GetLength(), pcmBytes);
  const Bytes out = ReadEngineStream(stream.get(), 7000);
  EXPECT_FALSE(stream->HasError());
  EXPECT_TRUE(out == Bytes(file.end() - pcmBytes, file.end()));
}

// The shapes of WAV file that need widening or a second channel reach the
// engine as sox converts them to CD audio (without dither, so exactly).
TEST_F(PlaylistChains, WavShapesReachTheEngineAsSoxConvertsThem) {
  list_.SetNormalize(false);
  const struct {
    const char* what;
    const char* format;
    const char* tones;
  } cases[] = {
      {"8-bit mono", "-c 1 -b 8 -e unsigned", "sine 300"},
      {"8-bit stereo", "-c 2 -b 8 -e unsigned", "sine 300 sine 500"},
      {"16-bit mono", "-c 1 -b 16", "sine 300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile wav(".wav");
    TempFile raw(".raw");
    ASSERT_EQ(RunCommand(std::string("sox -n -r 44100 ") + c.format + " " + wav.path() +
                         " synth 0.5 " + c.tones + " vol 0.9")
                  .status,
              0);
    ASSERT_EQ(
        RunCommand("sox -D " + wav.path() + " -t raw -r 44100 -c 2 -b 16 -e signed " + raw.path())
            .status,
        0);
    const Bytes reference = ReadFileBytes(raw.path());
    ASSERT_EQ(reference.size(), 44100u * 2);
    auto stream = zelk::adopt(list_.CreateTrackStream(Add(wav.path()), nullptr, nullptr));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetLength(), reference.size());
    EXPECT_TRUE(ReadEngineStream(stream.get(), 7000) == reference);
  }
}

// A WAV file cut short while its track is being written: the writer's backup
// puts silence where the audio is missing, and says so as an error that names
// the track and where the silence begins; the track keeps its length.
TEST_F(PlaylistChains, WavFileCutShortWhileWrittenIsAReportedErrorNotPlainSilence) {
  list_.SetNormalize(false);
  constexpr uint64_t kSecondBytes = 44100 * 4;
  WavSpec spec;
  spec.pcm.resize(20 * kSecondBytes);
  for (size_t i = 0; i < spec.pcm.size(); ++i)
    spec.pcm[i] = static_cast<uint8_t>(i % 251 + 1);
  TempFile wav(".wav");
  WriteFileBytes(wav.path(), BuildWav(spec));
  const int i = Add(wav.path());
  auto track = zelk::adopt(list_.CreateTrackStream(i, nullptr, nullptr));
  ASSERT_TRUE(track);
  const uint64_t length = track->GetLength();
  ASSERT_EQ(length, spec.pcm.size());
  auto source = zelk::testing::MakeFakeSource();
  auto silence = zelk::MakeZeroFillStream(source.get(), 1, static_cast<uint32_t>(length));
  auto backed = zelk::MakeBackupOnErrorStream(source.get(), track.get(), silence.get(),
                                              zelk::BackedTrack{3, 2352});
  Bytes first(kSecondBytes);
  ASSERT_TRUE(backed->Read(first.data(), kSecondBytes));
  EXPECT_TRUE(first == Bytes(spec.pcm.begin(), spec.pcm.begin() + kSecondBytes));

  std::filesystem::resize_file(wav.path(), 44 + 2 * kSecondBytes);
  const Bytes rest = ReadEngineStream(backed.get(), 65536);
  EXPECT_EQ(rest.size(), length - kSecondBytes);
  EXPECT_TRUE(std::all_of(rest.end() - kSecondBytes, rest.end(), [](uint8_t b) { return b == 0; }));
  const std::vector<zelk::testing::Reported> reports = source->Reports();
  const auto failed = std::find_if(reports.begin(), reports.end(),
                                   [](const zelk::testing::Reported& r) { return r.code == -16; });
  ASSERT_NE(failed, reports.end());
  EXPECT_EQ(failed->params.at("TRACK"), 3);
  const int32_t silentFrom = failed->params.at("SECONDS");
  EXPECT_GE(silentFrom, 1);
  EXPECT_LE(silentFrom, 3);
  EXPECT_EQ(source->Count(42), 1);
}

// A WAV file deleted once every byte of it has been read (the user tidies up
// while the last blocks are still on their way to the recorder) takes
// nothing from the track: it ends whole, without an error and without the
// silence notice, however the last bytes are asked for.
TEST_F(PlaylistChains, WavFileDeletedAfterItsLastReadEndsTheTrackWhole) {
  WavSpec spec;
  spec.pcm.resize(3 * 44100 * 4);
  for (size_t i = 0; i < spec.pcm.size(); ++i)
    spec.pcm[i] = static_cast<uint8_t>(i % 241 + 1);
  for (const auto& [normalize, chunk] :
       {std::pair{false, 1000u}, {false, 2352u}, {false, 65536u}, {true, 2352u}}) {
    SCOPED_TRACE(std::to_string(chunk) + (normalize ? " normalized" : ""));
    list_.SetNormalize(normalize);
    TempFile wav(".wav");
    WriteFileBytes(wav.path(), BuildWav(spec));
    auto track = zelk::adopt(list_.CreateTrackStream(Add(wav.path()), nullptr, nullptr));
    ASSERT_TRUE(track);
    const uint64_t length = track->GetLength();
    ASSERT_EQ(length, spec.pcm.size());
    auto source = zelk::testing::MakeFakeSource();
    auto silence = zelk::MakeZeroFillStream(source.get(), 1, static_cast<uint32_t>(length));
    auto backed = zelk::MakeBackupOnErrorStream(source.get(), track.get(), silence.get(),
                                                zelk::BackedTrack{1, 2352});
    ASSERT_TRUE(backed->Reset());
    // Less than one raw block is left: the file behind it has been read to
    // its end.
    Bytes head(length - 1000);
    ASSERT_TRUE(backed->Read(head.data(), static_cast<uint32_t>(head.size())));
    ASSERT_TRUE(std::filesystem::remove(wav.path()));
    Bytes all = head;
    const Bytes tail = ReadEngineStream(backed.get(), chunk);
    all.insert(all.end(), tail.begin(), tail.end());
    // Asking again at the end, as the write buffer does, finds the end.
    Bytes more(chunk);
    EXPECT_EQ(backed->ReadSome(more.data(), chunk), 0u);
    EXPECT_EQ(all.size(), spec.pcm.size());
    if (!normalize) {
      EXPECT_TRUE(all == spec.pcm);
    }
    EXPECT_FALSE(track->HasError());
    EXPECT_TRUE(track->IsEOF());
    EXPECT_EQ(source->Count(42), 0);
    EXPECT_EQ(source->Count(-16), 0);
  }
}

// Over real file and read-ahead streams, with normalization: the length the
// chain announces is what the engine then reads, for every MP3 fixture.
TEST_F(PlaylistChains, EveryMp3TrackDeliversExactlyItsAnalysedLength) {
  CPluginRegistry builtIn;
  builtIn.LoadAll("/nonexistent");
  CPlaylist list(builtIn);
  for (uint32_t rate : {22050u, 32000u, 44100u, 48000u}) {
    for (int channels : {1, 2}) {
      for (const char* kind : {"cbr", "vbr"}) {
        const std::string name =
            "tone_" + std::to_string(rate) + "_" + std::to_string(channels) + "_" + kind + ".mp3";
        SCOPED_TRACE(name);
        const int i = list.Insert(EntryFor(FixturePath(name)), -1);
        auto stream = zelk::adopt(list.CreateTrackStream(i, nullptr, nullptr));
        ASSERT_TRUE(stream);
        EXPECT_NEAR(static_cast<double>(stream->GetLength()), 1.2 * 176400, 176400 * 0.06);
        EXPECT_EQ(stream->GetLength() % 4, 0u);
        const Bytes out = ReadEngineStream(stream.get(), 65536);
        EXPECT_EQ(out.size(), stream->GetLength());
        EXPECT_TRUE(stream->IsEOF());
        EXPECT_FALSE(stream->HasError());
        // Normalized: loud enough to hear, nowhere near clipping.
        int32_t peak = 0;
        for (int16_t s : ToSamples(out))
          peak = std::max(peak, std::abs(int32_t{s}));
        EXPECT_GT(peak, 3000);
        EXPECT_LT(peak, 6000);
      }
    }
  }
  // Decoding sought and read only within the files: the engine saw no error.
  EXPECT_EQ(engine_.manager()->GetLastErrorCode(nullptr), 0);
}

struct ProgressLog {
  std::vector<float> fractions;
  int stopAfter = -1;
  static bool Record(void* context, float fraction) {
    auto* log = static_cast<ProgressLog*>(context);
    log->fractions.push_back(fraction);
    return log->stopAfter < 0 || static_cast<int>(log->fractions.size()) < log->stopAfter;
  }
};

// Progress runs from 0 to 1 over the passes of a track, never back and never
// past the end: with normalization the measuring pass takes the first half
// and already fixes the length, so the analysis after it ends at once. Short
// tracks run over the duration known before decoding.
TEST_F(PlaylistChains, ProgressFollowsThePassesOfTheTrack) {
  CPluginRegistry builtIn;
  builtIn.LoadAll("/nonexistent");
  CPlaylist list(builtIn);
  for (const char* name : {"tone_48000_2_cbr.mp3", "tone_22050_1.wav"}) {
    const int i = list.Insert(EntryFor(FixturePath(name)), -1);
    for (bool normalize : {false, true}) {
      SCOPED_TRACE(std::string(name) + (normalize ? " normalized" : ""));
      list.SetNormalize(normalize);
      ProgressLog log;
      auto stream = zelk::adopt(list.CreateTrackStream(i, &log, ProgressLog::Record));
      ASSERT_TRUE(stream);
      ASSERT_GE(log.fractions.size(), 2u);
      EXPECT_TRUE(std::is_sorted(log.fractions.begin(), log.fractions.end()));
      EXPECT_GE(log.fractions.front(), 0.0f);
      EXPECT_LT(log.fractions.front(), normalize ? 0.5f : 1.0f);
      EXPECT_EQ(log.fractions.back(), 1.0f);
      if (normalize) {
        EXPECT_NE(std::find(log.fractions.begin(), log.fractions.end(), 0.5f), log.fractions.end());
      }
    }
  }
}

TEST_F(PlaylistChains, CancelOrAFileThatCannotBeConvertedGivesNoStream) {
  CPluginRegistry builtIn;
  builtIn.LoadAll("/nonexistent");
  CPlaylist list(builtIn);
  const int i = list.Insert(EntryFor(FixturePath("tone_44100_2_cbr.mp3")), -1);
  list.GetEntry(i).stream = zelk::share<zelk::IDataStream>(MakeBytesStream(Bytes(4)).get());
  ProgressLog log;
  log.stopAfter = 1;
  EXPECT_EQ(list.CreateTrackStream(i, &log, ProgressLog::Record), nullptr);
  EXPECT_TRUE(list.GetEntry(i).invalid);
  EXPECT_FALSE(list.GetEntry(i).stream);

  // The test plug-in's decoder claims the extension but makes no stream.
  TempFile odd(".tst");
  WriteFileBytes(odd.path(), Bytes(100, 1));
  const int j = Add(odd.path());
  EXPECT_EQ(list_.CreateCdAudioStream(j), nullptr);
  EXPECT_EQ(list_.CreateTrackStream(j, nullptr, nullptr), nullptr);
  EXPECT_TRUE(list_.GetEntry(j).invalid);
  EXPECT_EQ(list_.GetEntry(j).durationMs, 0u);
}

// Tracks prepared side by side give the very streams a lone preparation
// gives, byte for byte, and one progress for all of them.
class PlaylistThreads : public PlaylistChains {
 protected:
  static void AddFixtures(CPlaylist& list) {
    for (const char* name : {"tone_22050_1_vbr.mp3", "tone_44100_2_cbr.mp3", "tone_48000_2_vbr.mp3",
                             "tone_32000_1_cbr.mp3", "mixed_formats.mp3", "tone_22050_1.wav",
                             "tone_44100_2_vbr.mp3"}) {
      list.Insert(EntryFor(FixturePath(name)), -1);
    }
  }
  static std::vector<Bytes> ReadAllStreams(CPlaylist& list) {
    std::vector<Bytes> out;
    for (int i = 0; i < list.GetCount(); ++i) {
      const auto& stream = list.GetEntry(i).stream;
      out.push_back(stream ? ReadEngineStream(stream.get(), 50000) : Bytes());
    }
    return out;
  }
};

TEST_F(PlaylistThreads, StreamsEqualThoseOfALonePreparation) {
  CPluginRegistry builtIn;
  builtIn.LoadAll("/nonexistent");
  for (bool normalize : {true, false}) {
    SCOPED_TRACE(normalize);
    CPlaylist alone(builtIn);
    alone.SetNormalize(normalize);
    AddFixtures(alone);
    for (int i = 0; i < alone.GetCount(); ++i)
      ASSERT_TRUE(zelk::adopt(alone.CreateTrackStream(i, nullptr, nullptr)));
    const std::vector<Bytes> expected = ReadAllStreams(alone);

    CPlaylist together(builtIn);
    together.SetNormalize(normalize);
    AddFixtures(together);
    ProgressLog log;
    ASSERT_TRUE(together.CreateTrackStreams(&log, ProgressLog::Record, 4));
    for (int i = 0; i < together.GetCount(); ++i) {
      EXPECT_FALSE(together.GetEntry(i).invalid);
      EXPECT_EQ(together.GetEntry(i).durationMs, alone.GetEntry(i).durationMs);
    }
    EXPECT_EQ(ReadAllStreams(together), expected);
    ASSERT_FALSE(log.fractions.empty());
    EXPECT_TRUE(std::is_sorted(log.fractions.begin(), log.fractions.end()));
    EXPECT_EQ(log.fractions.back(), 1.0f);
  }
}

TEST_F(PlaylistThreads, ACancelStopsEveryTrack) {
  CPluginRegistry builtIn;
  builtIn.LoadAll("/nonexistent");
  CPlaylist list(builtIn);
  AddFixtures(list);
  ProgressLog log;
  log.stopAfter = 3;
  EXPECT_FALSE(list.CreateTrackStreams(&log, ProgressLog::Record, 3));
  // The tracks that were running when the cancel came got no stream, and no
  // track started after it.
  int withStream = 0;
  for (int i = 0; i < list.GetCount(); ++i)
    withStream += list.GetEntry(i).stream ? 1 : 0;
  EXPECT_LT(withStream, list.GetCount() - 2);
  EXPECT_EQ(log.fractions.size(), 3u);
}

}  // namespace
}  // namespace tesmond
