/*
 * Feeds engine messages, progress and buffer levels to the event sink and checks what comes out:
 * log text, window posts, the first error and abort answers. Reports go in through the fixture's
 * helpers, through source_ or straight into OnMessage, while clock_ is moved by hand so that the
 * time rules can be tested to the millisecond. Take hands over the window's posts and empties it,
 * but the log keeps growing within a test, so later checks build on earlier steps. Further tests
 * cover a language pack written to disk, the table of message keys, and five threads reporting
 * while a window is attached and detached.
 */
#include "wizard/core/engine_event_sink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lang_pack_builder.h"
#include "sink_test_support.h"
#include "tests/wizard/pages/fake_drive.h"
#include "wizard/core/engine_message_keys.h"
#include "wizard/lang/language_pack_list.h"

namespace tesmond {
namespace {

using namespace testkit;
using Post = RecordingWindow::Post;

// Matches may overlap because the search resumes one character after the last hit: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
    ++n;
  return n;
}

using EngineEventSink = SinkFixture;

TEST_F(EngineEventSink, ErrorsInfosAndWarningsAreMarkedLoggedAndPosted) {
  RecordingWindow window;
  SetAllWindows(&window);
  Report(-43);
  Report(37);
  Report(42);
  Report(-55);
  // The -55 reported last must not replace -43: the first error stays until it is cleared.
  EXPECT_EQ(sink_->GetFirstError(), -43);
  EXPECT_EQ(sink_->GetLog(),
            "T100000:(!)WriteCD: Failed\n"
            "T100000:(i)Recording CD\n"
            "T100000:(W)BackupOnErrorStream activated\n"
            "T100000:(!)WriteCD: Buffer underrun. To prevent buffer underruns: Close applications "
            "and leave your computer alone.\n");
  const std::vector<Post> posts = window.Take();
  // Each of the four reports posts a debug line and then a status line, so report k fills posts 2k
  // and 2k+1. The assertion stops the test before a short vector is indexed.
  ASSERT_EQ(posts.size(), 8u);
  EXPECT_EQ(posts[0], (Post{kMsgDebugLine, "WriteCD: Failed", 0}));
  EXPECT_EQ(posts[1], (Post{kMsgStatusLine, "WriteCD: Failed", 0}));
  EXPECT_EQ(posts[3], (Post{kMsgStatusLine, "Recording CD", 0}));

  // A short file read is logged and shown in the debug output only, and
  // never counts as the write's first error.
  sink_->ClearFirstError();
  Report(-27);
  EXPECT_EQ(sink_->GetFirstError(), 0);
  EXPECT_EQ(window.Take(),
            (std::vector<Post>{{kMsgDebugLine, "FileStream: Not enough data read", 0}}));
  EXPECT_NE(sink_->GetLog().find("T100000:(!)FileStream: Not enough data read\n"),
            std::string::npos);
  // The slot is still free after -27, so -56 takes it and -43 comes too late.
  Report(-56);
  Report(-43);
  EXPECT_EQ(sink_->GetFirstError(), -56);

  // A tray that will not move is told, but the disc is written all the same:
  // only the error after it counts.
  for (const int32_t tray : {-5, -4, -3, -2}) {
    sink_->ClearFirstError();
    // Throws away the posts of the earlier reports, so that the count of two below belongs to this
    // tray code alone.
    window.Take();
    Report(tray);
    EXPECT_EQ(sink_->GetFirstError(), 0) << tray;
    const std::vector<Post> posts = window.Take();
    ASSERT_EQ(posts.size(), 2u) << tray;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test on the status line.
    EXPECT_EQ(posts[1].text.rfind("Tray not ", 0), 0u) << posts[1].text;
    // Proves that the tray code left the slot free: had it been kept as the first error, -55 could
    // not appear here.
    Report(-55);
    EXPECT_EQ(sink_->GetFirstError(), -55) << tray;
  }
  sink_->ClearFirstError();
  // The neighbour just below the tray codes -5 to -2 counts as a first error again, which pins the
  // edge of that range.
  Report(-6);
  EXPECT_EQ(sink_->GetFirstError(), -6);

  // Without windows the texts are only logged.
  window.Take();
  SetAllWindows(nullptr);
  Report(37);
  EXPECT_TRUE(window.Take().empty());
  // One line comes from the start of the test and one from the report just made; neither Take nor
  // ClearFirstError touches the log.
  EXPECT_EQ(Count(sink_->GetLog(), "(i)Recording CD\n"), 2u);
}

TEST_F(EngineEventSink, DebugLinesAreStampedOncePerSecond) {
  RecordingWindow window;
  SetAllWindows(&window);
  // The clock moves from 100000 to 101001, more than a second, so the next debug line gets a
  // stamp.
  clock_.Advance(1001);
  Report(9);
  clock_.Advance(500);
  Report(10);
  // Code 0 leaves neither a log line nor a post.
  Report(0);
  // The time is now 102500. That is 1499 ms after the stamp but 999 ms after the last line, and no
  // new stamp is expected: the second runs from the last line, not from the last stamp.
  clock_.Advance(999);
  Report(11);
  clock_.Advance(1001);
  // At 103501 the gap is 1001 ms, so the plain text gets a stamp, which stands on a line of its
  // own. The text after it is logged as it came, and "more" follows in the same second without a
  // stamp.
  ReportText(59, "line one\nline two\n");
  ReportText(67, "more\n");
  clock_.Advance(2000);
  // A plain message without its text still restarts the second.
  Report(59);
  // The clock stands at 105501, 2000 ms after "more", yet this line has no stamp because the empty
  // 59 just before it restarted the second.
  Report(12);
  EXPECT_EQ(sink_->GetLog(),
            "T101001:(d)Opening tray\n"
            "Tray opened\n"
            "Closing tray\n"
            "T103501:(p)\nline one\nline two\n"
            "more\n"
            "Tray closed\n");
  // The plain texts of 59 and 67 reach the log but are not posted, and the debug lines go out
  // without their stamps.
  EXPECT_EQ(window.Take(), (std::vector<Post>{{kMsgDebugLine, "Opening tray", 0},
                                              {kMsgDebugLine, "Tray opened", 0},
                                              {kMsgDebugLine, "Closing tray", 0},
                                              {kMsgDebugLine, "Tray closed", 0}}));
}

TEST_F(EngineEventSink, SystemErrorTextFollowsItsMessage) {
  RecordingWindow window;
  // With the log window alone attached, the posts are status lines without the debug copies that
  // SetAllWindows would add.
  sink_->SetLogWindow(&window);
  Report(-19, {{"LASTERROR", 5}});
  // The expected text is fetched from the C library, since its wording depends on the system the
  // test runs on.
  const std::string system = std::strerror(5);
  EXPECT_EQ(sink_->GetLog(), "T100000:(!)FileIO Error\nT100000:" + system + "\n");
  EXPECT_EQ(window.Take(),
            (std::vector<Post>{{kMsgStatusLine, "FileIO Error", 0}, {kMsgStatusLine, system, 0}}));
}

// The recorder is in use by another program: the failed write's error carries
// the layer's reason, which the status log shows under it.
TEST_F(EngineEventSink, AReasonAnErrorCarriesFollowsItsMessage) {
  RecordingWindow window;
  sink_->SetLogWindow(&window);
  const std::string reason = "unit 0:0 is in use by another program";
  ReportText(-25, reason);
  EXPECT_EQ(sink_->GetLog(), "T100000:(!)Could not write to device\nT100000:" + reason + "\n");
  // Message and reason arrive as two separate posts, in the same order as in the log.
  EXPECT_EQ(window.Take(), (std::vector<Post>{{kMsgStatusLine, "Could not write to device", 0},
                                              {kMsgStatusLine, reason, 0}}));
}

// Runs the sink with a German pack loaded. The pack is built in memory, written to a temporary
// folder and chosen as the current language before each test, then unloaded and deleted after it.
class EngineEventSinkTranslated : public SinkFixture {
 protected:
  void SetUp() override {
    SinkFixture::SetUp();
    LangPackSpec spec;
    spec.strings[2] = "Deutsch";
    // The entries cover the cases tested below: arguments that match the engine's template, an
    // "%s" that the engine's text does not have, a text without arguments, and a code from the
    // later range.
    spec.entries = {
        {"ZELK.ids_write_cd_writing_track",
         "Schreibe Titel %02d_TRACK% (%02d_MINUTES%:%02d_SECONDS%:%02d_FRAMES%)"},
        {"ZELK.ids_user_abort", "Abbruch durch %s"},
        {"ZELK.ids_write_cd_bufferunderun", "Pufferunterlauf"},
        {"ZELK.ids_write_cd_readback_track_count",
         "Der Brenner meldet %d_TRACKS% Titel, geschrieben: %d_WRITTEN%"},
    };
    // The process id keeps test programs that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("sinkpacks_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    const auto bytes = BuildLangPack(spec);
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before LoadFolder reads it.
    std::ofstream(folder_ / "de.lng", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    LanguagePacks().LoadFolder(folder_.string());
    // A fatal failure here makes the test framework skip the test body, so no test runs against
    // the default texts by mistake.
    ASSERT_TRUE(LanguagePacks().SetCurrent(LanguagePacks().FindLanguage("deutsch")));
  }
  void TearDown() override {
    // Loads from a subfolder that SetUp does not create, so that the German pack does not stay in
    // the list for later tests.
    LanguagePacks().LoadFolder(folder_.string() + "/none");
    std::filesystem::remove_all(folder_);
    SinkFixture::TearDown();
  }
  std::filesystem::path folder_;
};

TEST_F(EngineEventSinkTranslated, CodesAreTranslatedByTheirKeysAndFilled) {
  // Each argument is filled in by its name with the format in front of it: TRACK 3 under "%02d"
  // becomes "03", and the time becomes "04:05:06".
  Report(40, {{"TRACK", 3}, {"MINUTES", 4}, {"SECONDS", 5}, {"FRAMES", 6}});
  // A translation asking for other arguments keeps the default.
  Report(-56);
  Report(-55);
  // Codes without a key keep the engine's own template.
  Report(-57);
  // A later code by its own key; one the pack lacks keeps the default.
  Report(-117, {{"TRACKS", 3}, {"WRITTEN", 4}});
  Report(120);
  EXPECT_EQ(sink_->GetLog(),
            "T100000:(i)Schreibe Titel 03 (04:05:06)\n"
            "T100000:(!)User aborted process.\n"
            "T100000:(!)Pufferunterlauf\n"
            "T100000:(!)<First string>\n"
            "T100000:(!)Der Brenner meldet 3 Titel, geschrieben: 4\n"
            "T100000:(i)Checking the disc...\n");

  // Null parameters ask for the bare template. The text is copied while the Ref still holds the
  // string, and "<null>" tells a missing object from an empty text.
  auto text = [&](int32_t code) {
    zelk::Ref<zelk::IString> s = sink_->FormatEngineMessage(code, nullptr);
    return std::string(s ? s->GetText() : "<null>");
  };
  EXPECT_EQ(text(59), "PlainMessage");
  EXPECT_EQ(text(67), "High Frequency Plain Message");
  EXPECT_EQ(text(68), "<Last string>");
  // A code the engine does not know gives an empty string object, not null.
  EXPECT_EQ(text(500), "");
  // With no values to fill in, the placeholder stays in the text.
  EXPECT_EQ(text(-24), "Buffer has to hold at least %d_BLOCKS% blocks");
}

TEST(EngineMessageKeys, EveryTranslatedCodeHasItsKey) {
  EXPECT_EQ(EngineMessageKey(-56), "ZELK.ids_user_abort");
  EXPECT_EQ(EngineMessageKey(-31),
            "ZELK.ids_can_cd_be_written_dao_cd_has_to_be_finalized_and_not_multisession");
  EXPECT_EQ(EngineMessageKey(-1), "ZELK.ids_unkown");
  EXPECT_EQ(EngineMessageKey(0), "ZELK.ids_no_error");
  EXPECT_EQ(EngineMessageKey(44), "ZELK.ids_file_read_took_n_seconds");
  EXPECT_EQ(EngineMessageKey(67), "ZELK.ids_hifreq_plain_message");
  EXPECT_EQ(EngineMessageKey(-57), "");
  EXPECT_EQ(EngineMessageKey(68), "");
  // Both ends of the range are included, so a code added to it without a key fails here. The
  // suffix lookup reports a missing key as null, whereas EngineMessageKey gives an empty string.
  for (int32_t code = kFirstTranslatedCode; code <= kLastTranslatedCode; ++code)
    EXPECT_NE(EngineMessageKeySuffix(code), nullptr) << code;
  // The read-back codes added later.
  EXPECT_EQ(EngineMessageKey(-117), "ZELK.ids_write_cd_readback_track_count");
  EXPECT_EQ(EngineMessageKey(120), "ZELK.ids_write_cd_checking_disc");
  EXPECT_EQ(EngineMessageKey(122), "");
}

TEST_F(EngineEventSink, ProgressAndBufferArePostedAtMostEvery333Ms) {
  RecordingWindow window;
  SetAllWindows(&window);
  using zelk::ProgressKind;
  source_->ReportProgress(ProgressKind::Writing, 10);  // the first always goes
  clock_.Advance(200);
  source_->ReportProgress(ProgressKind::Writing, 20);
  clock_.Advance(200);
  // 400 ms have passed since 10 was posted. The dropped 20 did not restart the wait, or this one
  // would be only 200 ms old and dropped too.
  source_->ReportProgress(ProgressKind::Writing, 30);
  clock_.Advance(334);
  source_->ReportProgress(ProgressKind::Caching, 40);
  clock_.Advance(334);
  source_->ReportProgress(ProgressKind::Buffer, 50);  // not shown, but restarts the wait
  clock_.Advance(200);
  // 534 ms after the post of 40, but 200 ms after the hidden buffer report, so it is dropped; 134
  // ms later the wait of 334 ms is over and 70 goes out.
  source_->ReportProgress(ProgressKind::Writing, 60);
  clock_.Advance(134);
  source_->ReportProgress(ProgressKind::Writing, 70);
  // The last block's report ends the pass and is never dropped: nothing
  // follows it while the lead-out is written.
  clock_.Advance(10);
  source_->ReportProgress(ProgressKind::Writing, 99);
  clock_.Advance(10);
  source_->ReportProgress(ProgressKind::Writing, 100);
  EXPECT_EQ(window.Take(), (std::vector<Post>{{kMsgProgress, "", 10},
                                              {kMsgProgress, "", 30},
                                              {kMsgProgress, "", 40},
                                              {kMsgProgress, "", 70},
                                              {kMsgProgress, "", 100}}));

  // Goes out at once although progress was posted at this same instant: buffer levels have a wait
  // of their own.
  source_->ReportBuffer(0, 5);
  clock_.Advance(100);
  source_->ReportBuffer(0, 6);
  clock_.Advance(334);
  // Enough time has passed for a post, so the missing 7 shows that the level of buffer 1 is not
  // posted at all.
  source_->ReportBuffer(1, 7);
  clock_.Advance(334);
  source_->ReportBuffer(0, 8);
  EXPECT_EQ(window.Take(), (std::vector<Post>{{kMsgBuffer, "", 5}, {kMsgBuffer, "", 8}}));
}

TEST_F(EngineEventSink, AnswersOnlyTheEventSinkFace) {
  zelk::Ref<zelk::IEventSink> face;
  EXPECT_TRUE(sink_->QueryInterface(zelk::kIdEventSink, face.put_void()));
  EXPECT_EQ(face.get(), static_cast<zelk::IEventSink*>(sink_.get()));
  EXPECT_TRUE(sink_->QueryInterface(zelk::kIdMain, face.put_void()));
  // Any address other than null will do: it shows that a refused query overwrites the caller's
  // pointer with null.
  void* other = &face;
  EXPECT_FALSE(sink_->QueryInterface(zelk::kIdManager, &other));
  EXPECT_EQ(other, nullptr);
  // The test's, the manager's, and the one being added.
  EXPECT_EQ(sink_->AddRef(), 4);
  EXPECT_EQ(sink_->Release(), 3);
}

// Writing asks the write flag, while Caching and Buffer ask the preparation flag. Setting or
// clearing one flag must leave the other's answer alone.
TEST_F(EngineEventSink, AbortQuestionsAskTheirOwnFlag) {
  using zelk::ProgressKind;
  EXPECT_FALSE(source_->QueryAbort(ProgressKind::Writing));
  sink_->SetWriteAbort(true);
  EXPECT_TRUE(source_->QueryAbort(ProgressKind::Writing));
  EXPECT_FALSE(source_->QueryAbort(ProgressKind::Caching));
  sink_->SetPreparationAbort(true);
  sink_->SetWriteAbort(false);
  EXPECT_TRUE(source_->QueryAbort(ProgressKind::Caching));
  EXPECT_TRUE(source_->QueryAbort(ProgressKind::Buffer));
  EXPECT_FALSE(source_->QueryAbort(ProgressKind::Writing));
}

// The insert-disc wait asks whether the engine's last look at a recorder's
// disc ended with the unit still becoming ready ("CD not detected" in the
// progress phase): kept per recorder until its next detection begins.
TEST_F(EngineEventSink, KeepsWhetherARecordersLastDetectionWasNotYet) {
  using zelk::Operation;
  using zelk::Phase;
  zelk::Ref<pages_test::FakeRecorder> first = zelk::adopt(new pages_test::FakeRecorder);
  zelk::Ref<pages_test::FakeRecorder> second = zelk::adopt(new pages_test::FakeRecorder);
  // Calls the sink directly, because these cases depend on the recorder, operation and phase that
  // come with a code.
  auto say = [&](zelk::IRecorder* r, Operation op, Phase phase, int32_t code) {
    sink_->OnMessage(r, op, phase, code, nullptr);
  };
  say(first.get(), Operation::Attach, Phase::Begin, 6);
  say(first.get(), Operation::Attach, Phase::Progress, 8);
  say(second.get(), Operation::Attach, Phase::Begin, 6);
  // The same code 8 as for the first recorder, but in the Failed phase: the phase decides, not the
  // code.
  say(second.get(), Operation::Attach, Phase::Failed, 8);
  EXPECT_TRUE(sink_->IsBecomingReady(first.get()));
  EXPECT_FALSE(sink_->IsBecomingReady(second.get())) << "no disc is no disc";
  say(first.get(), Operation::Write, Phase::Progress, 8);
  EXPECT_TRUE(sink_->IsBecomingReady(first.get())) << "only the disc detection counts";
  say(first.get(), Operation::Attach, Phase::Begin, 6);
  EXPECT_FALSE(sink_->IsBecomingReady(first.get())) << "a new look starts afresh";
  say(first.get(), Operation::Attach, Phase::Done, 7);
  EXPECT_FALSE(sink_->IsBecomingReady(first.get()));
}

using EngineEventSinkThreads = SinkFixture;

// Checks that no report is lost or torn when several threads write at once, and that a detached
// window gets no more calls.
TEST_F(EngineEventSinkThreads, FiveThreadsReportWhileTheWindowComesAndGoes) {
  constexpr int kThreads = 5;
  constexpr int kRounds = 300;
  RecordingWindow window;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        Report(-43);
        Report(37);
        Report(9);
        ReportText(59, "plain " + std::to_string(t) + "\n");
        Report(-19, {{"LASTERROR", 5}});
        source_->ReportProgress(zelk::ProgressKind::Writing, i);
        source_->ReportBuffer(0, i);
        source_->QueryAbort(zelk::ProgressKind::Writing);
        // Moves the clock now and then, so that the waits for stamps, progress and buffer posts
        // run out during the race.
        if (i % 10 == 0)
          clock_.Advance(100);
      }
      --running;
    });
  }
  while (running.load() > 0) {
    window.Open();
    SetAllWindows(&window);
    sink_->SetWriteAbort(true);
    std::this_thread::yield();
    // Detaching has to come before Close. A post already under way must be finished when this
    // returns, or it would reach the closed window and be counted as late.
    SetAllWindows(nullptr);
    window.Close();  // the page goes: nothing may reach it from now on
    sink_->SetWriteAbort(false);
    // Races with the threads that are storing -43 and -19 as first errors.
    sink_->ClearFirstError();
  }
  for (auto& thread : threads)
    thread.join();

  EXPECT_EQ(window.lateCalls(), 0);
  const std::string log = sink_->GetLog();
  // 5 threads times 300 rounds make 1500 of each message.
  const size_t n = size_t{kThreads} * kRounds;
  EXPECT_EQ(Count(log, ":(!)WriteCD: Failed\n"), n);
  EXPECT_EQ(Count(log, ":(i)Recording CD\n"), n);
  // Searched without a mark in front, since a debug line carries its stamp only when the second
  // has run out.
  EXPECT_EQ(Count(log, "Opening tray\n"), n);
  EXPECT_EQ(Count(log, ":(!)FileIO Error\n"), n);
  EXPECT_EQ(Count(log, ":" + std::string(std::strerror(5)) + "\n"), n);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(Count(log, "plain " + std::to_string(t) + "\n"), size_t{kRounds});
}

}  // namespace
}  // namespace tesmond
