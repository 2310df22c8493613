// The write status page over the real engine and an emulated recorder: the
// run in its order, Stop, the closing box each outcome gets, the capacity
// refusal and a failed plan.

#include "wizard/pages/write_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/emu/fault_script.h"
#include "platform/emu/profiles.h"
#include "tests/wizard/pages/wizard_bench.h"
#include "wizard/pages/disc_preparation.h"
#include "zelk/message_codes.h"

namespace pages_test {
namespace {

using tesmond::pages::BoxIcon;
using Stage = tesmond::pages::WriteStatusPresenter::Stage;

const char kWriteQuestion[] =
    "Do you really want to abort the write process?\nThis will make the cd unusable.";

class WriteStatusThreads : public WizardBench {
 protected:
  // While the insert-disc box is up, the user puts an empty CD into the tray
  // and closes it whenever the tray stands open: the box opens the tray once
  // itself, which may come just after the user closed it.
  void PutABlankCdInWhileAsked() {
    if (!statusView.insertOpen)
      return;
    host_.ByHand([this] {
      if (unit_->trayOpen()) {
        unit_->Insert(emu::MediumSpec{});
        unit_->CloseTray();
      }
    });
    ui.PostAfter(100, [this] { PutABlankCdInWhileAsked(); });
  }

  // Stop as the user gives it, from an engine thread: the window thread
  // handles the page's Exit, and the engine thread goes on once it has.
  void StopOnTheWindowThread() {
    std::atomic<bool> handled{false};
    ui.Post([&] {
      statusPage->OnExit();
      handled = true;
    });
    while (!handled.load())
      std::this_thread::yield();
  }

  void TwoTracks(double seconds = 3) {
    AddFile(WriteCdWav(folder_ + "/first.wav", seconds, 1));
    AddFile(WriteCdWav(folder_ + "/second.wav", seconds, 2));
  }
  std::vector<std::string> Log() { return statusPage->log().Texts(); }
};

TEST_F(WriteStatusThreads, AWriteRunsThroughItsStepsInOrder) {
  Start();
  TwoTracks();
  ChooseOptions(false);
  RunStatusPage();
  EXPECT_TRUE(
      InOrder(Log(), {"Preparation started",
                      "Normalization is enabled. The preparation might take several "
                      "minutes.",
                      "Starting track analysis", "Track analysis completed successfully",
                      "Preparation completed successfully", "Recording CD", "Writing lead-out",
                      "CD recording completed", "Audio CD recorded successfully!"}));
  EXPECT_EQ(statusView.boxes.Texts(), std::vector<std::string>{"Audio CD recorded successfully!"});
  EXPECT_TRUE(state.reports.empty());
  EXPECT_FALSE(state.disc) << "a written disc is given up";
  EXPECT_EQ(frame.writingPhases, 1);
  EXPECT_FALSE(frame.writing);
  EXPECT_TRUE(frame.enabled[tesmond::pages::kButtonBack]);
  EXPECT_TRUE(frame.enabled[tesmond::pages::kButtonExit]);
  EXPECT_FALSE(frame.overrides[tesmond::pages::kButtonExit]);
  EXPECT_EQ(statusView.progress.back(), 100);
  EXPECT_EQ(statusView.texts.title, "Velmoria: CD Recording Status");
  EXPECT_EQ(frame.help, "#400");
  const auto audio = ExpectedAudio();
  ExpectTrack(1, audio[0]);
  ExpectTrack(2, audio[1]);
  for (int i = 0; i < state.playlist.GetCount(); ++i)
    EXPECT_FALSE(state.playlist.GetEntry(i).stream) << "the streams went to the disc's tracks";
  EXPECT_TRUE(statusPage->OnKillActive(false));
}

// Stop asks first: No lets the write go on, Yes aborts it; an aborted write
// is told as such, without the problem report.
TEST_F(WriteStatusThreads, StopAsksAndOnlyYesAbortsTheWrite) {
  Start();
  TwoTracks();
  ChooseOptions(false);
  int asked = 0;
  statusView.boxes.answer = [&](const std::string& question) {
    return question == kWriteQuestion && ++asked == 2;
  };
  // At the start of each track the user presses Stop; the write waits until
  // the window thread has handled it, so the answer lands in this track.
  sink->onMessage = [&](int32_t code) {
    if (code == 40)
      StopOnTheWindowThread();
  };
  RunStatusPage();
  ASSERT_EQ(asked, 2);
  const std::vector<Box>& boxes = statusView.boxes.boxes;
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, kWriteQuestion);
  EXPECT_TRUE(boxes[0].defaultNo);
  EXPECT_EQ(boxes[2].text, "Recording aborted by user");
  EXPECT_EQ(boxes[2].icon, BoxIcon::kInformation);
  // The engine's own closing lines come first; the page's last line is the
  // outcome, and the bar does not claim a whole disc.
  EXPECT_EQ(Log().back(), "Recording aborted by user");
  EXPECT_LT(statusView.progress.back(), 100);
  EXPECT_EQ(sink->GetFirstError(), zelk::kMsgUserAborted);
  EXPECT_TRUE(state.reports.empty());
  ExpectTrack(1, ExpectedAudio()[0]);
}

// A step that ends while its Stop question is open is told only after the
// answer: no outcome box opens over the question, and the answer goes to the
// step it was asked about. The write that ended before Yes wrote the whole
// disc and says so; a preparation that ended before Yes starts no write.
TEST_F(WriteStatusThreads, AStepEndingWhileStopIsAskedWaitsForTheAnswer) {
  Start();
  TwoTracks();
  ChooseOptions(false);
  // Stop is pressed as the first track starts; the question stays open until
  // the write has ended and posted its result.
  std::atomic<size_t> postedAtEnd{0};
  std::atomic<bool> completed{false};
  sink->onAnyMessage = [&](int32_t code) {
    // After "CD recording completed", "No error" is the write's last report,
    // right before its result is posted.
    if (code == 38)
      completed = true;
    if (code == 0 && completed)
      postedAtEnd = ui.Posted() + 1;
  };
  bool pressed = false;
  sink->onMessage = [&](int32_t code) {
    if (code == 40 && !pressed) {
      pressed = true;
      ui.Post([this] { statusPage->OnExit(); });
    }
  };
  size_t boxesWhenAnswered = 0;
  statusView.boxes.answer = [&](const std::string& question) {
    EXPECT_EQ(question, kWriteQuestion);
    EXPECT_TRUE(
        ui.RunUntil([&] { return postedAtEnd.load() != 0 && ui.Posted() >= postedAtEnd.load(); }));
    ui.RunPending();
    boxesWhenAnswered = statusView.boxes.boxes.size();
    return true;
  };
  RunStatusPage();
  EXPECT_EQ(boxesWhenAnswered, 1u) << "no box opened over the question";
  EXPECT_EQ(statusView.boxes.Texts(),
            (std::vector<std::string>{kWriteQuestion, "Audio CD recorded successfully!"}));
  EXPECT_FALSE(sink->IsAborted(nullptr, zelk::ProgressKind::Writing))
      << "a Yes that came after the write leaves no abort behind";
  ExpectTrack(2, ExpectedAudio()[1]);
}

TEST_F(WriteStatusThreads, AYesThatComesAsThePreparationEndsStartsNoWrite) {
  Start();
  TwoTracks();
  ChooseOptions(false);
  statusView.onLine = [this] {
    if (Log().back() == "Starting track analysis")
      statusPage->OnExit();
  };
  statusView.boxes.answer = [&](const std::string&) {
    // The preparation runs to its end while the question is open.
    EXPECT_TRUE(
        ui.RunUntil([&] { return InOrder(Log(), {"Preparation completed successfully"}); }));
    return true;
  };
  RunStatusPage();
  EXPECT_EQ(statusView.boxes.Texts(),
            std::vector<std::string>{"Do you really want to abort the preparation?"});
  EXPECT_EQ(Log().back(), "Preparation aborted by user");
  EXPECT_EQ(frame.writingPhases, 0);
  EXPECT_EQ(BlockWrites(), 0);
  EXPECT_TRUE(frame.enabled[tesmond::pages::kButtonBack]);
  EXPECT_TRUE(statusPage->OnKillActive(false));
}

// The first error of a failed write picks the box; only an error that is
// neither an abort nor an underrun offers the problem report.
struct FailedWrite {
  const char* fault;
  int32_t firstError;
  const char* box;
  bool report;
};

class FailedWriteThreads : public WriteStatusThreads,
                           public ::testing::WithParamInterface<FailedWrite> {};

TEST_P(FailedWriteThreads, TheFirstErrorDecidesWhatTheWriteSays) {
  const FailedWrite& c = GetParam();
  Start(emu::DefaultUnit(), {c.fault});
  AddFile(WriteCdWav(folder_ + "/long.wav", 10, 1));
  ChooseOptions(false);
  // A ring of 445 blocks: a failure after 600 blocks comes after a whole
  // ring went out, one after 100 within the first.
  state.settings.bufferSize = 1 << 20;
  RunStatusPage();
  EXPECT_EQ(sink->GetFirstError(), c.firstError);
  EXPECT_EQ(statusView.boxes.Texts(), std::vector<std::string>{c.box});
  ASSERT_FALSE(statusView.boxes.boxes.empty());
  EXPECT_EQ(statusView.boxes.boxes[0].icon, BoxIcon::kExclamation);
  EXPECT_EQ(Log().back(), c.box) << "the outcome stays in view after the box";
  EXPECT_LT(statusView.progress.back(), 100) << "a failed write never shows a full bar";
  ASSERT_EQ(state.reports.size(), c.report ? 1u : 0u);
  if (c.report) {
    EXPECT_TRUE(state.reports[0].ask);
  }
  EXPECT_TRUE(frame.enabled[tesmond::pages::kButtonBack]);
  EXPECT_TRUE(frame.enabled[tesmond::pages::kButtonExit]);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FailedWriteThreads,
    ::testing::Values(
        FailedWrite{"after 600 write_fail", zelk::kMsgBufferUnderrun,
                    "Your computer was too busy with other applications to record the audio CD. "
                    "\nPrevention:\nClose applications and try to not to use the computer while "
                    "recording.",
                    false},
        FailedWrite{"after 100 write_fail", -25, "Could not write audio CD", true}),
    [](const ::testing::TestParamInfo<FailedWrite>& info) {
      return info.param.report ? "WithinTheFirstRing" : "AfterAWholeRing";
    });

// A playlist a second longer than the disc holds is refused before anything
// is decoded or written, and nothing stays planned.
// Stop while the tracks are analysed: the question, and after Yes the
// preparation ends without a box for the tracks it did not finish.
TEST_F(WriteStatusThreads, StopDuringThePreparationCancelsItAfterYes) {
  Start();
  AddFile(WriteCdWav(folder_ + "/long.wav", 60, 1));
  ChooseOptions(false);
  statusView.boxes.answer = [](const std::string&) { return true; };
  statusView.onLine = [this] {
    if (Log().back() == "Starting track analysis")
      statusPage->OnExit();
  };
  RunStatusPage();
  ASSERT_FALSE(statusView.boxes.boxes.empty());
  EXPECT_EQ(statusView.boxes.boxes[0].text, "Do you really want to abort the preparation?");
  EXPECT_TRUE(statusView.boxes.boxes[0].defaultNo);
  EXPECT_EQ(statusView.boxes.boxes.size(), 1u) << "no box for the track left unread";
  EXPECT_TRUE(InOrder(Log(), {"Track analysis failed", "Preparation aborted by user"}));
  EXPECT_EQ(Log().back(), "Preparation aborted by user");
  EXPECT_NE(statusView.progress.back(), 100) << "a stopped preparation is not shown as done";
  EXPECT_EQ(BlockWrites(), 0);
  EXPECT_FALSE(state.playlist.GetEntry(0).stream);
}

// Stop while the tracks are cached: the copy ends because the user asked,
// so no box blames the track, and the log says who stopped it.
TEST_F(WriteStatusThreads, StopDuringCachingBlamesNoTrack) {
  Start();
  TwoTracks();
  ChooseOptions(false);
  state.bufferData = true;
  statusView.boxes.answer = [](const std::string&) { return true; };
  // The first caching report waits until the window thread has handled
  // Stop, so the copy under way sees the answer.
  std::atomic<bool> stopped{false};
  sink->onProgress = [&](zelk::ProgressKind kind, int32_t) {
    if (kind != zelk::ProgressKind::Caching || stopped.load())
      return;
    StopOnTheWindowThread();
    stopped = true;
  };
  RunStatusPage();
  EXPECT_EQ(statusView.boxes.Texts(),
            std::vector<std::string>{"Do you really want to abort the preparation?"});
  EXPECT_TRUE(InOrder(
      Log(), {"Track cacheing started", "Track cacheing failed", "Preparation aborted by user"}));
  EXPECT_EQ(BlockWrites(), 0);
  for (int i = 0; i < state.playlist.GetCount(); ++i)
    EXPECT_FALSE(state.playlist.GetEntry(i).stream);
}

// After a stopped write the user goes back and writes again from the cache:
// the second try caches the tracks afresh in place of adding a whole disc to
// the file of the first, and writes the disc from them.
TEST_F(WriteStatusThreads, AnotherTryCachesAfreshInsteadOfGrowingTheCache) {
  Start();
  TwoTracks();
  zelk::Ref<zelk::IString> name = zelk::adopt(manager->GetTempFileName());
  ASSERT_TRUE(name);
  std::vector<uintmax_t> cacheAtWrite;
  bool stopOnce = true;
  statusView.boxes.answer = [](const std::string& q) { return q == kWriteQuestion; };
  sink->onMessage = [&](int32_t code) {
    if (code == 37) {
      std::error_code error;
      cacheAtWrite.push_back(std::filesystem::file_size(name->GetText(), error));
    }
    if (code == 40 && std::exchange(stopOnce, false))
      StopOnTheWindowThread();
  };
  statusView.onInsertDisc = [this] { PutABlankCdInWhileAsked(); };
  for (int attempt = 0; attempt < 2; ++attempt) {
    ChooseOptions(false);
    state.bufferData = true;
    RunStatusPage();
    ASSERT_TRUE(statusPage->OnKillActive(false));
  }
  EXPECT_EQ(statusView.boxes.Texts(),
            (std::vector<std::string>{kWriteQuestion, "Recording aborted by user",
                                      "Audio CD recorded successfully!"}));
  ASSERT_EQ(cacheAtWrite.size(), 2u);
  EXPECT_GT(cacheAtWrite[0], 0u);
  EXPECT_EQ(cacheAtWrite[1], cacheAtWrite[0]);
  const auto audio = ExpectedAudio();
  ExpectTrack(1, audio[0]);
  ExpectTrack(2, audio[1]);
}

TEST_F(WriteStatusThreads, APlaylistLongerThanTheDiscIsRefusedBeforeWriting) {
  Start();
  TwoTracks();
  ChooseOptions(false);
  zelk::Ref<zelk::ICD> probe = zelk::adopt(state.recorder->CreateDisc(0));
  ASSERT_TRUE(probe);
  const int32_t capacitySeconds = probe->GetRemainingBlocks() / 75;
  probe.reset();
  state.playlist.GetEntry(0).durationMs = static_cast<uint32_t>(capacitySeconds) * 1000 - 2000;
  state.playlist.GetEntry(1).durationMs = 3000;
  RunStatusPage();
  const int needed = capacitySeconds + 1;
  EXPECT_EQ(statusView.boxes.Texts(),
            std::vector<std::string>{"The CD in the recorder only has space for " +
                                     std::to_string(capacitySeconds / 60) +
                                     " minutes of music.\nYour playlist has a total duration of " +
                                     std::to_string(needed / 60) + " minutes and " +
                                     std::to_string(needed % 60) + " seconds."});
  EXPECT_TRUE(InOrder(Log(), {"Starting track analysis", "Track analysis failed"}));
  EXPECT_EQ(BlockWrites(), 0);
  EXPECT_EQ(frame.writingPhases, 0);
  ASSERT_TRUE(state.disc);
  EXPECT_EQ(state.disc->GetSessionCount(), 0);
  for (int i = 0; i < state.playlist.GetCount(); ++i)
    EXPECT_FALSE(state.playlist.GetEntry(i).stream);
  EXPECT_TRUE(frame.enabled[tesmond::pages::kButtonBack]);
}

// Two 3-second tracks pass the duration check on a disc of 8 seconds, but
// with the pause between them (and, track-at-once, two run-out blocks after
// each) they need more blocks than a disc with this capacity has. The
// refusal comes before any block is written and says by how much.
struct Overfull {
  const char* profile;  // empty: the generic ATAPI recorder
  bool dao;
  int32_t capacity;     // the unit's last possible lead-out start
  const char* shortBy;  // what is missing, in seconds and blocks
};

void PrintTo(const Overfull& c, std::ostream* os) {
  *os << (*c.profile != '\0' ? c.profile : "generic")
      << (c.dao ? " disc-at-once" : " track-at-once") << " " << c.capacity;
}

class OverfullThreads : public WriteStatusThreads,
                        public ::testing::WithParamInterface<Overfull> {};

TEST_P(OverfullThreads, ThePlanIsRefusedWithWhatIsMissing) {
  const Overfull& c = GetParam();
  emu::UnitConfig config = emu::DefaultUnit();
  if (*c.profile != '\0') {
    ASSERT_TRUE(emu::ApplyProfile(c.profile, config));
  }
  Start(config);
  TwoTracks();
  ChooseOptions(false);
  state.settings.dao = c.dao ? 1 : 0;
  unit_->medium().capacity = c.capacity;
  RunStatusPage();
  EXPECT_EQ(statusView.boxes.Texts(),
            std::vector<std::string>{
                std::string("CanCDBeWritten: Capacity of data medium exceeded\nWith the pauses "
                            "between the tracks the playlist needs more room than the CD in the "
                            "recorder has free; ") +
                c.shortBy + ". Remove or shorten a track, or insert an empty CD with more space."});
  EXPECT_TRUE(InOrder(Log(), {"Track analysis completed successfully", "Preparation failed"}));
  EXPECT_EQ(frame.writingPhases, 0);
  EXPECT_TRUE(unit_->medium().tracks.empty());
  ASSERT_TRUE(state.disc);
  EXPECT_EQ(state.disc->GetSessionCount(), 0);
}

// Track-at-once needs 225 + 2 + 150 + 225 + 2 = 604 blocks, disc-at-once 600.
INSTANTIATE_TEST_SUITE_P(Capacities, OverfullThreads,
                         ::testing::Values(Overfull{"", false, 603, "missing: 1 s (blocks: 1)"},
                                           Overfull{"", false, 452, "missing: 3 s (blocks: 152)"},
                                           Overfull{"Dev_NEC_NR7500A", true, 599,
                                                    "missing: 1 s (blocks: 1)"}),
                         [](const ::testing::TestParamInfo<Overfull>& info) {
                           std::string name = ::testing::PrintToString(info.param);
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           }
                           return name;
                         });

TEST_F(WriteStatusThreads, APlanTheEngineRefusesLeavesNoSessionAndNoStream) {
  emu::UnitConfig config = emu::DefaultUnit();
  config.discAtOnce = false;
  Start(config);
  TwoTracks();
  ChooseOptions(false);
  state.settings.dao = 1;
  RunStatusPage();
  EXPECT_EQ(statusView.boxes.Texts(),
            std::vector<std::string>{"CanCDBeWritten: DAO mode not supported"});
  EXPECT_TRUE(InOrder(Log(), {"Track analysis completed successfully", "Preparation failed"}));
  ASSERT_TRUE(state.disc);
  EXPECT_EQ(state.disc->GetSessionCount(), 0);
  EXPECT_EQ(state.disc->FirstNewSessionIndex(), -1);
  for (int i = 0; i < state.playlist.GetCount(); ++i)
    EXPECT_FALSE(state.playlist.GetEntry(i).stream);
  EXPECT_EQ(BlockWrites(), 0);
  EXPECT_FALSE(frame.overrides[tesmond::pages::kButtonExit]);
}

TEST_F(WriteStatusThreads, CancellingTheInsertBoxAbortsThePreparation) {
  emu::UnitConfig config = emu::DefaultUnit();
  config.medium = emu::MediumSpec{emu::MediumKind::None, {}, {}};
  Start(config);
  TwoTracks();
  ChooseOptions(false);
  statusView.onInsertDisc = [this] { ui.Post([this] { statusPage->OnInsertDiscCancel(); }); };
  RunStatusPage();
  ASSERT_EQ(statusView.insertMessages.size(), 1u);
  EXPECT_EQ(statusView.insertMessages[0].find("Please insert an empty CD\n into drive "), 0u);
  EXPECT_EQ(Log().back(), "Preparation aborted by user");
  EXPECT_FALSE(InOrder(Log(), {"Starting track analysis"}));
  EXPECT_FALSE(frame.overrides[tesmond::pages::kButtonExit]);
  EXPECT_TRUE(frame.enabled[tesmond::pages::kButtonBack]);
}

// Stop (or closing the window) while the drive is still being asked for its
// disc, before any box is up: nothing is prepared or written, and the log
// says the user stopped it.
TEST_F(WriteStatusThreads, StopWhileTheDriveIsAskedForItsDiscEndsTheWait) {
  Start();
  TwoTracks();
  ChooseOptions(false);
  const std::thread::id window = std::this_thread::get_id();
  std::atomic<bool> armed{true};
  std::atomic<bool> handled{false};
  sink->onAnyMessage = [&](int32_t) {
    if (std::this_thread::get_id() == window || !armed.exchange(false))
      return;
    StopOnTheWindowThread();
    handled = true;
  };
  RunStatusPage();
  EXPECT_TRUE(handled.load());
  EXPECT_TRUE(statusView.boxes.Texts().empty());
  EXPECT_EQ(Log().back(), "Preparation aborted by user");
  EXPECT_FALSE(InOrder(Log(), {"Starting track analysis"}));
  EXPECT_EQ(BlockWrites(), 0);
  EXPECT_FALSE(frame.overrides[tesmond::pages::kButtonExit]);
  EXPECT_TRUE(frame.enabled[tesmond::pages::kButtonBack]);
}

// A disc whose session the recorder cannot close is not an audio CD: the
// page says the write failed and offers the report.
TEST_F(WriteStatusThreads, ASessionThatCannotBeClosedIsAFailedWrite) {
  Start(emu::DefaultUnit(), {"op 5B check 3/0C/00 times 3"});
  TwoTracks();
  ChooseOptions(false);
  RunStatusPage();
  EXPECT_NE(sink->GetFirstError(), 0);
  const std::vector<int32_t> codes = sink->Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), -43), codes.end()) << "the engine's write failed";
  EXPECT_EQ(statusView.boxes.Texts(), std::vector<std::string>{"Could not write audio CD"});
  ASSERT_EQ(state.reports.size(), 1u);
  EXPECT_TRUE(state.reports[0].ask);
  EXPECT_TRUE(state.disc) << "the disc is kept for another try";
}

// The tray is opened after the disc is closed; a unit whose tray is held
// (by another program, or a caddy) has still written the disc, and the page
// says so rather than call the write failed and ask for a problem report.
TEST_F(WriteStatusThreads, ADiscWrittenWhoseTrayWillNotOpenIsRecorded) {
  Start(emu::DefaultUnit(), {"op 1B check 5/53/02"});
  TwoTracks();
  ChooseOptions(false);
  RunStatusPage();
  EXPECT_TRUE(InOrder(
      Log(), {"CD recording completed", "Tray not opened", "Audio CD recorded successfully!"}));
  EXPECT_EQ(statusView.boxes.Texts(), std::vector<std::string>{"Audio CD recorded successfully!"});
  EXPECT_TRUE(state.reports.empty());
  const auto audio = ExpectedAudio();
  ExpectTrack(1, audio[0]);
  ExpectTrack(2, audio[1]);
}

// What is in the drive as the status page starts: a disc the user has just
// put in and the unit is still spinning up, for longer than the engine waits
// for it twice over; or no disc at all. The spinning disc is waited for with
// the tray shut and nothing said against it; the empty drive gets the box
// saying so and its tray opened once. Either way the write goes on with the
// disc that is in the drive once the unit has it. A unit that refuses one
// INQUIRY while it is looked at is not taken for one that left the bus.
struct DriveAtStart {
  const char* name;
  bool spinningUp;
  std::vector<std::string> states;  // of the insert-disc box
  int ejects;                       // tray openings before the first block
  const char* fault = nullptr;      // of the emulated unit, as the page starts
};

class DriveAtStartThreads : public WriteStatusThreads,
                            public ::testing::WithParamInterface<DriveAtStart> {
 protected:
  // START STOP UNIT with LoEj set and Start clear, before the first block.
  int EjectsBeforeTheWrite() {
    int ejects = 0;
    for (const std::string& line : unit_->log().lines()) {
      if (line.find(" run first ") != std::string::npos)
        break;
      if (line.starts_with("1B ") && line.size() > 14 &&
          (std::stoi(line.substr(12, 2), nullptr, 16) & 0x03) == 0x02)
        ++ejects;
    }
    return ejects;
  }
};

TEST_P(DriveAtStartThreads, TheTrayOpensOnlyForADriveWithoutADisc) {
  const DriveAtStart& c = GetParam();
  Start();
  TwoTracks();
  ChooseOptions(false);
  host_.ByHand([&] {
    if (c.spinningUp)
      unit_->BusyUntil(clock_.NowMs() + 50000, emu::sense::kBecomingReady);
    else
      unit_->Insert(emu::MediumSpec{emu::MediumKind::None, {}, {}});
    if (c.fault) {
      std::string error;
      unit_->faults().Add(*emu::ParseFaultRule(c.fault, &error));
    }
  });
  unit_->log().Clear();
  statusView.onInsertDisc = [this] { PutABlankCdInWhileAsked(); };
  RunStatusPage();
  EXPECT_EQ(statusView.insertMessages.size(), 1u);
  EXPECT_EQ(statusView.insertStates, c.states);
  EXPECT_EQ(EjectsBeforeTheWrite(), c.ejects);
  EXPECT_EQ(statusView.boxes.Texts(), std::vector<std::string>{"Audio CD recorded successfully!"});
  const auto audio = ExpectedAudio();
  ExpectTrack(1, audio[0]);
  ExpectTrack(2, audio[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Drives, DriveAtStartThreads,
    ::testing::Values(DriveAtStart{"SpinningUp", true, {}, 0},
                      DriveAtStart{"NoDisc", false, {"There is no CD in the drive."}, 1},
                      DriveAtStart{"NoDiscOneInquiryRefused",
                                   false,
                                   {"There is no CD in the drive."},
                                   1,
                                   "op 12 check 0B/00/00 times 1"}),
    [](const ::testing::TestParamInfo<DriveAtStart>& info) {
      return std::string(info.param.name);
    });

// A recorder that leaves the bus (unplugged, switched off) before the page
// starts, or while the tracks are prepared, is said to be unreachable: not
// taken for a drive without a CD, no box asking for one, no tray moved, and
// the run ends there.
class VanishedRecorderThreads : public WriteStatusThreads,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(VanishedRecorderThreads, IsSaidToBeUnreachable) {
  const std::string when = GetParam();
  const std::string gone =
      "The CD recorder cannot be reached. Check that it is connected and switched on, then try "
      "again.";
  Start();
  TwoTracks();
  ChooseOptions(false);
  auto unplug = [this] { host_.ByHand([this] { unit_->Unplug(); }); };
  if (when == "before the page")
    unplug();
  else
    statusView.onLine = [&] {
      if (Log().back() == "Preparation completed successfully")
        unplug();
    };
  std::vector<int32_t> codes;
  std::mutex codesMutex;
  sink->onAnyMessage = [&](int32_t code) {
    std::lock_guard lock(codesMutex);
    codes.push_back(code);
  };
  RunStatusPage();
  EXPECT_EQ(statusView.boxes.Texts(), std::vector<std::string>{gone});
  ASSERT_FALSE(statusView.boxes.boxes.empty());
  EXPECT_EQ(statusView.boxes.boxes[0].icon, BoxIcon::kExclamation);
  EXPECT_EQ(Log().back(), gone);
  EXPECT_TRUE(statusView.insertMessages.empty()) << "no box asks for a CD";
  {
    std::lock_guard lock(codesMutex);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 9), 0) << "the tray was to be opened";
  }
  EXPECT_EQ(BlockWrites(), 0);
  EXPECT_EQ(frame.writingPhases, 0);
  EXPECT_TRUE(state.reports.empty());
  EXPECT_FALSE(frame.overrides[tesmond::pages::kButtonExit]);
  EXPECT_TRUE(frame.enabled[tesmond::pages::kButtonBack]);
  EXPECT_TRUE(frame.enabled[tesmond::pages::kButtonExit]);
}

INSTANTIATE_TEST_SUITE_P(Moments, VanishedRecorderThreads,
                         ::testing::Values("before the page", "while preparing"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == 'b' ? "BeforeThePage"
                                                                   : "WhilePreparing");
                         });

// After a simulation the tray is open; an empty CD other than the one the
// tracks were prepared for (another size, or another make with its own
// lead-in) is named as such, and the write goes on once that CD is back.
class OtherEmptyCdThreads : public WriteStatusThreads,
                            public ::testing::WithParamInterface<emu::MediumSpec> {};

TEST_P(OtherEmptyCdThreads, IsNamedUntilThePreparedCdIsBack) {
  const std::string other =
      "The inserted CD is not the CD the recording was prepared for. Insert that CD, or cancel "
      "and start the recording again.";
  Start();
  AddFile(WriteCdWav(folder_ + "/first.wav", 3, 1));
  ChooseOptions(true);
  statusView.boxes.answer = [](const std::string&) { return true; };
  // The user takes the CD out of the open tray, puts another in and closes
  // it; told that it is the wrong one, swaps them back.
  auto insert = [this](const emu::MediumSpec& spec) {
    host_.ByHand([&] {
      unit_->Insert(spec);
      unit_->CloseTray();
    });
  };
  statusView.onInsertDisc = [&] { insert(GetParam()); };
  statusView.onInsertState = [&](const std::string& line) {
    if (line == other)
      insert(emu::MediumSpec{});
  };
  RunStatusPage();
  // The open tray may be seen before the other CD is in.
  ASSERT_FALSE(statusView.insertStates.empty());
  EXPECT_EQ(statusView.insertStates.back(), other);
  EXPECT_EQ(frame.writingPhases, 2);
  EXPECT_EQ(statusView.boxes.Texts().back(), "Audio CD recorded successfully!");
  ExpectTrack(1, ExpectedAudio()[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Discs, OtherEmptyCdThreads,
    ::testing::Values(emu::MediumSpec{emu::MediumKind::BlankCdr80, {}, {}},
                      emu::MediumSpec{emu::MediumKind::BlankCdr74, emu::Msf{97, 24, 1}, {}}),
    [](const ::testing::TestParamInfo<emu::MediumSpec>& info) {
      return info.param.leadIn ? "OtherLeadIn" : "OtherSize";
    });

TEST(DiscCapacity, CountsWholeSecondsOfSignedBlocksInSixtyFourBits) {
  const struct {
    uint64_t totalMs;
    int32_t blocks;
    bool fits;
    int64_t capacity, needed;
  } cases[] = {
      {4440000, 333000, true, 4440, 4440},   // exactly full
      {4440001, 333000, false, 4440, 4441},  // a started second counts
      {4441000, 333074, false, 4440, 4441},  // 74 blocks are no second
      {1000, -150, false, 0, 1},             // the plan already overfills the disc
      {0, 0, true, 0, 0},
      // Two tracks of 2^31 ms: a 32-bit sum would wrap to 0 and fit.
      {uint64_t{1} << 32, 333000, false, 4440, 4294968},
  };
  for (const auto& c : cases) {
    const tesmond::pages::Capacity got = tesmond::pages::CheckCapacity(c.totalMs, c.blocks);
    EXPECT_EQ(got.fits, c.fits) << c.totalMs << " ms on " << c.blocks << " blocks";
    EXPECT_EQ(got.capacitySeconds, c.capacity);
    EXPECT_EQ(got.neededSeconds, c.needed);
  }
}

}  // namespace
}  // namespace pages_test
