// The write-path entries of the configuration descriptors: against the
// emulated recorder for what reaches the disc, and against a recording
// device for what each entry asks of the recorder interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/devlib/scsi_device.h"
#include "engine/drivers/drv_cwtools.h"
#include "engine/drivers/write_entries.h"
#include "tests/devlib/device_test_bench.h"
#include "tests/devlib/emulated_writer_bench.h"
#include "tests/engine/drivers/disc_model_fakes.h"
#include "zelk/message_codes.h"
#include "zelk/write_settings.h"

namespace drivers {
namespace {

using model_fakes::FakeCD;
using model_fakes::FakeSession;
using model_fakes::FakeTrack;
using writer_bench::kAudioBlock;
using writer_bench::Report;
using writer_bench::UnitWith;

constexpr zelk::WriteSettings kWrite{16777216, 4, 0, 0, 0};
constexpr zelk::WriteSettings kSimulate{16777216, 2, 1, 0, 0};

class WriteEntriesOnEmulator : public writer_bench::EmulatedWriterBench {
 protected:
  // One unit a case, each at its own target of the bus.
  void StartCase(int index, std::initializer_list<const char*> faults,
                 const DriverDescriptor& descriptor) {
    if (handle)
      TearDown();
    // The cases' units share one image; the last case's unit lets go of it
    // as a program that is done with its recorder does.
    if (unit_)
      unit_->ReleaseImage();
    emu::UnitConfig config = UnitWith(faults);
    config.maxTargets = 8;
    config.target = index;
    Start(config, descriptor);
  }

  // Speed, simulation and an audio track set up through the entries; its
  // blocks go to the returned address.
  uint32_t PrepareAudioTrack(int32_t length) {
    FakeSession& session = cd_->AddSession();
    FakeTrack& track = session.Add(length);
    const DriverDescriptor& d = *handle->descriptor;
    EXPECT_TRUE(d.SetSpeedAndSimulation(handle.get(), cd_.get(), &kWrite));
    uint32_t reserved = 0, address = 0;
    EXPECT_TRUE(d.SetTrackParameters(handle.get(), &track, &kWrite, 1, &reserved, &address));
    source->Take();
    return address;
  }

  // An audio track of `length` blocks written through the entries and its
  // cache flushed, the reports so far taken: the session waits to be closed.
  void WriteAudioTrack(int32_t length) {
    const uint32_t address = PrepareAudioTrack(length);
    ASSERT_TRUE(WriteTrackBlocks(1, address, length));
    FakeTrack* track = cd_->sessions.back()->tracks.back().get();
    ASSERT_TRUE(handle->descriptor->FlushCache(handle.get(), track, &kWrite, 1, 0,
                                               address + static_cast<uint32_t>(length)));
    source->Take();
  }

  // The cache of a 30-block audio track flushed on a unit with `fault`.
  bool FlushWith(const char* fault) {
    Start(UnitWith({fault}), kCwDriver);
    FakeTrack& track = cd_->AddSession().Add(30);
    return kCwDriver.FlushCache(handle.get(), &track, &kWrite, 1, 0, 30);
  }

  zelk::Ref<FakeCD> cd_ = zelk::adopt(new FakeCD);
};

TEST_F(WriteEntriesOnEmulator, SpeedAndSimulationReachTheUnit) {
  Start(UnitWith(), kCwDriver);
  ASSERT_TRUE(kCwDriver.SetSpeedAndSimulation(handle.get(), cd_.get(), &kSimulate));
  EXPECT_TRUE(unit_->pages().testWrite());
  EXPECT_EQ(unit_->pages().writeKbps() / 176, 2);
  ASSERT_TRUE(kCwDriver.SetSpeedAndSimulation(handle.get(), cd_.get(), &kWrite));
  EXPECT_FALSE(unit_->pages().testWrite());
  EXPECT_EQ(unit_->pages().writeKbps() / 176, 4);
  EXPECT_TRUE(source->Codes().empty());

  unit_->log().Clear();
  EXPECT_FALSE(kCwDriver.SetSpeedAndSimulation(handle.get(), cd_.get(), nullptr));
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(source->Take().empty());
}

// The write process's calls for one session of three audio tracks, track at
// once: the blocks land where the unit said, each exactly once, the session
// is closed, and nothing the unit would refuse was sent.
TEST_F(WriteEntriesOnEmulator, TrackAtOnceSessionLandsBlockForBlock) {
  Start(UnitWith(), kCwDriver);
  FakeSession& session = cd_->AddSession();
  const int32_t lengths[] = {300, 151, 460};
  for (int32_t length : lengths)
    session.Add(length);

  ASSERT_TRUE(kCwDriver.SetSpeedAndSimulation(handle.get(), cd_.get(), &kWrite));
  ASSERT_TRUE(kCwDriver.SetTrackAtOnce(handle.get(), &session, &kWrite));
  uint32_t addresses[3] = {};
  for (int i = 0; i < 3; ++i) {
    FakeTrack& track = *session.tracks[static_cast<size_t>(i)];
    uint32_t reserved = 77;
    ASSERT_TRUE(
        kCwDriver.SetTrackParameters(handle.get(), &track, &kWrite, 1, &reserved, &addresses[i]));
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(unit_->pages().writeType(), 1);
    EXPECT_EQ(unit_->pages().dataBlockType(), 0);
    const uint64_t sleepsBefore = clock_.sleep_count();
    ASSERT_TRUE(WriteTrackBlocks(i + 1, addresses[i], lengths[i]));
    // Each block write is polled to its end, 2 ms at a time.
    const uint64_t writes = (static_cast<uint64_t>(lengths[i]) + 26) / 27;
    EXPECT_GE(clock_.sleep_count() - sleepsBefore, writes);
    ASSERT_TRUE(kCwDriver.FlushCache(handle.get(), &track, &kWrite, 1, 0,
                                     addresses[i] + static_cast<uint32_t>(lengths[i])));
  }
  const uint64_t before = clock_.NowMs();
  ASSERT_TRUE(kCwDriver.CloseSession(handle.get(), &session));
  EXPECT_GE(clock_.NowMs() - before, 120000u);

  EXPECT_EQ(addresses[0], 0u);
  for (int i = 0; i < 3; ++i)
    ExpectTrackOnDisc(i + 1, addresses[i], lengths[i]);
  EXPECT_EQ(unit_->medium().tracks.size(), 3u);
  EXPECT_EQ(source->Codes(), (std::vector<int32_t>{57, 58, 57, 58, 57, 58}));
}

// The track's blocks as the bus saw them, written by hand from the block
// writer's command: WRITE(12) with the address and count, 27 blocks a call,
// then the cache flushed twice.
TEST_F(WriteEntriesOnEmulator, BlockWritesAndFlushAreTheCommandsOfTheRecorder) {
  Start(UnitWith(), kCwDriver);
  FakeSession& session = cd_->AddSession();
  FakeTrack& track = session.Add(60);
  ASSERT_TRUE(kCwDriver.SetSpeedAndSimulation(handle.get(), cd_.get(), &kWrite));
  uint32_t reserved = 0, address = 99;
  ASSERT_TRUE(kCwDriver.SetTrackParameters(handle.get(), &track, &kWrite, 1, &reserved, &address));
  ASSERT_EQ(address, 0u);
  unit_->log().Clear();
  ASSERT_TRUE(WriteTrackBlocks(1, address, 60));
  ASSERT_TRUE(kCwDriver.FlushCache(handle.get(), &track, &kWrite, 1, 0, 60));
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "AA run first 0 blocks 60 commands 3 out GOOD",
                       "35 00 00 00 00 00 00 00 00 00 none 0 GOOD",
                       "35 00 00 00 00 00 00 00 00 00 none 0 GOOD",
                   }));
  ASSERT_TRUE(kCwDriver.CloseSession(handle.get(), &session));
  ExpectTrackOnDisc(1, 0, 60);
}

TEST_F(WriteEntriesOnEmulator, ATestWriteLeavesTheDiscBlank) {
  Start(UnitWith(), kCw2Driver);
  FakeSession& session = cd_->AddSession();
  FakeTrack& track = session.Add(100);
  ASSERT_TRUE(kCw2Driver.SetSpeedAndSimulation(handle.get(), cd_.get(), &kSimulate));
  uint32_t reserved = 0, address = 0;
  ASSERT_TRUE(
      kCw2Driver.SetTrackParameters(handle.get(), &track, &kSimulate, 1, &reserved, &address));
  EXPECT_TRUE(unit_->pages().testWrite());
  ASSERT_TRUE(WriteTrackBlocks(1, address, 100));
  ASSERT_TRUE(kCw2Driver.FlushCache(handle.get(), &track, &kSimulate, 1, 0, 100));
  ASSERT_TRUE(kCw2Driver.CloseSession(handle.get(), &session));
  EXPECT_TRUE(unit_->medium().tracks.empty());
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Blank);
}

// "Long write in progress" means the unit has not taken the blocks: the
// tolerant writer sends them again until it does, for a bounded time, so they
// land where they belong; the plain writer fails.
TEST_F(WriteEntriesOnEmulator, LongWriteInProgressIsResentOnlyByTheTolerantWriter) {
  const struct {
    const char* fault;
    const DriverDescriptor* descriptor;
    bool completes;
  } cases[] = {
      {"op AA check 2/04/08", &kCw2Driver, true},
      {"op AA check 2/04/08", &kMmcCw2Driver, true},
      {"op AA #2 check 2/04/08 times 20", &kCw2Driver, true},
      {"op AA check 2/04/08 times 1000", &kCw2Driver, false},
      {"op AA check 2/04/08", &kCwDriver, false},
      {"op AA check 2/04/08", &kMmcCwDriver, false},
      {"op AA check 2/04/07", &kCw2Driver, false},
      {"op AA check 3/0C/09", &kCw2Driver, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + c.descriptor->name.data());
    StartCase(static_cast<int>(&c - cases), {c.fault}, *c.descriptor);
    const uint32_t address = PrepareAudioTrack(30);
    source->Take();
    EXPECT_EQ(WriteTrackBlocks(1, address, 30), c.completes);
    const std::vector<Report> reports = source->Take();
    if (c.completes) {
      for (const Report& r : reports)
        EXPECT_EQ(r.code, 59);
      for (int32_t b = 0; b < 30; ++b)
        ASSERT_EQ(unit_->ReadBlock(static_cast<int32_t>(address) + b),
                  writer_bench::AudioBlock(1, b))
            << "block " << b;
      continue;
    }
    // Where the wait gave up, and what the unit said; resending for long
    // enough is also a slow write.
    std::vector<Report> last = reports;
    std::erase_if(last, [](const Report& r) { return r.code == 45; });
    ASSERT_GE(last.size(), 2u);
    EXPECT_TRUE(last[last.size() - 2].IsLocation());
    EXPECT_EQ(last.back().Message().rfind("SCSI_ERROR: ", 0), 0u) << last.back().Message();
  }
}

TEST_F(WriteEntriesOnEmulator, SlowWritesAreReportedInWholeSeconds) {
  const struct {
    const char* fault;
    std::optional<int32_t> seconds;
  } cases[] = {
      {"op AA slow 3000", std::nullopt},
      {"op AA slow 3400", std::nullopt},
      {"op AA slow 3500", 4},
      {"op AA slow 4000", 4},
      {"op AA slow 61000", 61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    StartCase(static_cast<int>(&c - cases), {c.fault}, kCwDriver);
    PrepareAudioTrack(1);
    ASSERT_TRUE(kCwDriver.WriteBlocks(handle.get(), 0, 1, kAudioBlock, 0));
    const std::vector<Report> reports = source->Take();
    if (!c.seconds) {
      EXPECT_TRUE(reports.empty());
      continue;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 45);
    EXPECT_EQ(reports[0].op, zelk::Operation::Write);
    EXPECT_EQ(reports[0].phase, zelk::Phase::Progress);
    EXPECT_EQ(reports[0].Int("%_SECONDS%"), c.seconds);
    EXPECT_EQ(reports[0].params->GetCount(), 1);
  }
}

// Another program is writing to the same recorder (its own layer, the same
// image): the write is refused, the device's error text says why, and so
// does the error the client is told, not only the sense text of the debug
// reports (the refused command has no sense data).
TEST_F(WriteEntriesOnEmulator, ARecorderAnotherProgramWritesToIsReportedInUse) {
  Start(UnitWith(), kCwDriver);
  emu::Host otherProgram;
  emu::Unit& theirs = otherProgram.AddUnit(unit_->config());
  const uint8_t write[10] = {0x2A};
  emu::Command theirWrite;
  theirWrite.cdb = write;
  ASSERT_TRUE(theirs.TakeImage(theirWrite));

  PrepareAudioTrack(1);
  std::memcpy(handle->device->TransferBuffer(), writer_bench::AudioBlock(1, 0).data(), kAudioBlock);
  EXPECT_FALSE(kCwDriver.WriteBlocks(handle.get(), 0, 1, kAudioBlock, 0));
  const std::string text = handle->device->GetErrorText();
  EXPECT_NE(text.find("SCSI I/O: Aspi is busy"), std::string::npos) << text;
  EXPECT_NE(text.find("is in use by another program"), std::string::npos) << text;
  EXPECT_TRUE(unit_->medium().tracks.empty()) << "nothing of the refused write is on the disc";
  const auto toldInUse = [](const std::vector<Report>& reports) {
    return std::count_if(reports.begin(), reports.end(), [](const Report& r) {
      return r.code == zelk::kMsgCouldNotWrite && r.phase == zelk::Phase::Failed &&
             r.Message().find("is in use by another program") != std::string::npos;
    });
  };
  EXPECT_EQ(toldInUse(source->Take()), 1);

  // Once the other program lets the recorder go, the first write hears that
  // the disc was changed meanwhile (the other program put a blank one in),
  // and the next goes through. The unit's own refusal is no longer put down
  // to the other program.
  theirs.ReleaseImage();
  EXPECT_FALSE(kCwDriver.WriteBlocks(handle.get(), 0, 1, kAudioBlock, 0));
  EXPECT_NE(handle->device->GetErrorText().find("aa, 28, 00"), std::string::npos)
      << handle->device->GetErrorText();
  EXPECT_EQ(toldInUse(source->Take()), 0);
  EXPECT_TRUE(kCwDriver.WriteBlocks(handle.get(), 0, 1, kAudioBlock, 0))
      << handle->device->GetErrorText();
  EXPECT_EQ(unit_->medium().tracks.size(), 1u);
}

TEST_F(WriteEntriesOnEmulator, AWriteHeldPendingIsPolledToItsEnd) {
  Start(UnitWith({"op AA #2 pending 40"}), kCwDriver);
  PollWhileSleeping();
  const uint32_t address = PrepareAudioTrack(80);
  const uint64_t sleepsBefore = clock_.sleep_count();
  ASSERT_TRUE(WriteTrackBlocks(1, address, 80));
  EXPECT_GE(clock_.sleep_count() - sleepsBefore, 40u);
  EXPECT_EQ(clock_.slept_ms(), 2 * clock_.sleep_count());
  ASSERT_TRUE(kCwDriver.FlushCache(handle.get(), nullptr, &kWrite, 1, 0, address + 80));
  ASSERT_TRUE(kCwDriver.CloseSession(handle.get(), cd_->sessions.back().get()));
  ExpectTrackOnDisc(1, address, 80);
}

TEST_F(WriteEntriesOnEmulator, AWriteThatNeverEndsFailsAfterItsTimeLimit) {
  Start(UnitWith({"op AA pending never"}), kCwDriver);
  PrepareAudioTrack(1);
  const uint64_t before = clock_.NowMs();
  EXPECT_FALSE(kCwDriver.WriteBlocks(handle.get(), 0, 1, kAudioBlock, 0));
  const uint64_t waited = clock_.NowMs() - before;
  EXPECT_GT(waited, 150000u);
  EXPECT_LT(waited, 152000u);
  const std::vector<Report> reports = source->Take();
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(reports.front().IsLocation());
  // The overlong write is told as well.
  EXPECT_EQ(reports.back().code, 45);
  EXPECT_EQ(reports.back().Int("%_SECONDS%"), 151);
}

// A recorder that cannot start the write at all leaves nothing to poll; the
// silence is no completion.
TEST_F(WriteEntriesOnEmulator, AWriteTheRecorderCannotStartFails) {
  Start<devlib::ScsiDevice>(UnitWith(), kCwDriver);
  EXPECT_FALSE(kCwDriver.WriteBlocks(handle.get(), 0, 1, kAudioBlock, 0));
  EXPECT_TRUE(Log().empty());
  const std::vector<Report> reports = source->Take();
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(reports[0].IsLocation());
  for (const Report& r : reports)
    EXPECT_EQ(r.code, 59);
  // The write that never went out leaves the unit's next command an ordinary
  // one, answered before it returns.
  EXPECT_EQ(handle->device->TestUnitReady(), devlib::kStatusOk);
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(WriteEntriesOnEmulator, ATrackWithoutAWritableAddressIsRefused) {
  // READ TRACK INFORMATION refused: the unit cannot say where the track goes.
  Start(UnitWith({"op 52 check 5/24/00"}), kCwDriver);
  FakeSession& session = cd_->AddSession();
  FakeTrack& track = session.Add(100);
  uint32_t reserved = 0, address = 1234;
  EXPECT_FALSE(kCwDriver.SetTrackParameters(handle.get(), &track, &kWrite, 1, &reserved, &address));
  EXPECT_EQ(address, 1234u);
  // No track command follows the refused question.
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().back().rfind("52 01 00 00 00 FF 00 00 1C 00 in 28 CHECK 5/24/00", 0), 0u)
      << Log().back();
  const std::vector<Report> reports = source->Take();
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(reports.back().IsLocation());
}

TEST_F(WriteEntriesOnEmulator, PreparationRefusedBeforeAnythingIsSent) {
  Start(UnitWith(), kCwDriver);
  FakeSession& session = cd_->AddSession();
  FakeTrack& other = session.Add(100, 4);
  FakeTrack& audio = session.Add(100);
  uint32_t reserved = 5, address = 5;
  EXPECT_FALSE(kCwDriver.SetTrackParameters(handle.get(), &other, &kWrite, 1, &reserved, &address));
  EXPECT_FALSE(kCwDriver.SetTrackParameters(handle.get(), &audio, nullptr, 1, &reserved, &address));
  EXPECT_EQ(address, 5u);
  EXPECT_TRUE(Log().empty());
  const std::vector<Report> reports = source->Take();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].IsLocation());
  EXPECT_TRUE(reports[1].IsLocation());
}

// A session the unit could not close fails the entry, after the user has
// been told why.
TEST_F(WriteEntriesOnEmulator, AFailedFixationIsToldAndFailsTheClose) {
  Start(UnitWith({"op 5B check 3/72/01"}), kCwDriver);
  ASSERT_NO_FATAL_FAILURE(WriteAudioTrack(30));
  FakeSession& session = *cd_->sessions.back();
  EXPECT_FALSE(kCwDriver.CloseSession(handle.get(), &session));
  EXPECT_TRUE(unit_->medium().lastSessionOpen());
  // The disc is to be closed for good: page 05 says so before the close,
  // with debug reports only; the failed close comes last.
  EXPECT_EQ(unit_->pages().multiSession(), 0);
  std::vector<Report> reports = source->Take();
  ASSERT_GE(reports.size(), 3u);
  for (size_t i = 0; i + 1 < reports.size(); ++i)
    EXPECT_EQ(reports[i].code, 59);
  reports.erase(reports.begin(), reports.end() - 3);
  EXPECT_TRUE(reports[0].IsLocation());
  EXPECT_NE(reports[1].Message().find("SESSION FIXATION ERROR WRITING LEAD-IN"), std::string::npos)
      << reports[1].Message();
  EXPECT_EQ(reports[2].code, -25);
  EXPECT_EQ(reports[2].op, zelk::Operation::Write);
  EXPECT_EQ(reports[2].phase, zelk::Phase::Failed);
}

// A unit that refuses to be told the disc ends here: the user hears of it,
// and the session is still closed.
TEST_F(WriteEntriesOnEmulator, ARefusedFinalCloseIsToldAndTheSessionStillClosed) {
  // MODE SELECT: speed and simulation, the track's configuration, its page
  // 05, then the close's page 05.
  Start(UnitWith({"op 55 #4 check 5/26/00"}), kCwDriver);
  ASSERT_NO_FATAL_FAILURE(WriteAudioTrack(30));
  FakeSession& session = *cd_->sessions.back();
  EXPECT_TRUE(kCwDriver.CloseSession(handle.get(), &session));
  EXPECT_EQ(source->Codes(), std::vector<int32_t>{-50});
  EXPECT_FALSE(unit_->medium().lastSessionOpen());
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Appendable);
}

// Blocks the unit could not put on the disc fail the flush, whichever of the
// two SYNCHRONIZE CACHE commands answers the write error.
class FailedFlush : public WriteEntriesOnEmulator,
                    public ::testing::WithParamInterface<const char*> {};

TEST_P(FailedFlush, IsToldAndFailsTheTrack) {
  EXPECT_FALSE(FlushWith(GetParam()));
  EXPECT_EQ(source->Codes(), (std::vector<int32_t>{57, -25}));
}

INSTANTIATE_TEST_SUITE_P(FirstOrSecond, FailedFlush,
                         ::testing::Values("op 35 #1 check 3/0C/00", "op 35 #2 check 3/0C/00"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? "FirstFlush" : "SecondFlush";
                         });

// A first answer that only says the unit is still busy is superseded by the
// second, as units of this kind need.
TEST_F(WriteEntriesOnEmulator, ABusyFirstFlushIsSupersededByTheSecond) {
  EXPECT_TRUE(FlushWith("op 35 #1 check 2/04/08"));
  EXPECT_EQ(source->Codes(), (std::vector<int32_t>{57, 58}));
}

TEST_F(WriteEntriesOnEmulator, FreeBlocksAfterTheConfigurationIsSentAgain) {
  Start(UnitWith(), kCwDriver);
  EXPECT_EQ(kCwDriver.GetFreeBlocks(handle.get()), static_cast<uint32_t>(unit_->medium().capacity));
  // Configuration read and sent back before the disc is asked.
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.back().rfind("52 01 00 00 00 FF", 0), 0u) << log.back();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("55 10", 0) == 0; }));
}

TEST_F(WriteEntriesOnEmulator, DiscAtOnceStopsWhereTheGenericRecorderDoes) {
  Start(UnitWith(), kMmcCwDriver);
  FakeSession& session = cd_->AddSession();
  session.Add(1000);
  session.Add(2000);
  EXPECT_FALSE(kMmcCwDriver.PrepareDiscAtOnce(handle.get(), &session, &kWrite));
  const std::vector<Report> reports = source->Take();
  // The layout's table, then where the preparation ended, and the class's
  // own reason, which no sense data gives.
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports[0].Message().rfind("TOC\n", 0), 0u);
  EXPECT_TRUE(reports[1].IsLocation());
  for (size_t i = 0; i + 1 < reports.size(); ++i)
    EXPECT_EQ(reports[i].code, 59);
  EXPECT_EQ(reports.back().code, zelk::kMsgCouldNotWrite);
  EXPECT_EQ(reports.back().Message(), "DAO not supported");
  EXPECT_EQ(handle->device->GetErrorText(), "DAO not supported");
  for (const std::string& line : Log())
    EXPECT_NE(line.rfind("AA", 0), 0u) << line;
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

// What the entries ask of the recorder interface, recorded instead of sent.
class SpyDevice final : public devlib::ScsiDevice {
 public:
  explicit SpyDevice(zelk::AspiManager& manager) : ScsiDevice(manager) {}

  uint16_t ReadConfig(int, devlib::CwConfig& config) override {
    config = held;
    return configStatus;
  }
  uint16_t SetConfig(const devlib::CwConfig& config, int) override {
    held = config;
    ++setConfigs;
    return configStatus;
  }
  int32_t FirstWriteAdress(uint8_t, uint8_t, uint32_t, uint8_t) override { return nextWritable; }
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t, uint8_t, uint32_t length,
                      int32_t address, uint8_t last) override {
    calls.push_back(
        {"WriteTrack", {kind, mode, track, static_cast<int64_t>(length), address, last}});
    return commandStatus;
  }
  uint16_t Flush(uint8_t first, uint8_t second, uint8_t track, uint32_t address, uint8_t kind,
                 uint8_t last) override {
    calls.push_back({"Flush", {first, second, track, address, kind, last}});
    return commandStatus;
  }
  uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) override {
    calls.push_back({"Fixation", {kind, mode, multisession, track}});
    return commandStatus;
  }
  bool PrepareDAO(devlib::CwLayout& layout, uint8_t flag) override {
    prepared = layout;
    calls.push_back({"PrepareDAO", {flag, held.blockSize}});
    if (!daoResult && !refusal.empty())
      SetErrorText(refusal);
    return daoResult;
  }
  bool EndDAO(devlib::CwLayout& layout) override {
    ended = layout;
    calls.push_back({"EndDAO", {}});
    return daoResult;
  }

  struct Call {
    std::string name;
    std::vector<int64_t> args;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  devlib::CwConfig held;
  uint16_t configStatus = devlib::kStatusOk;
  uint16_t commandStatus = devlib::kStatusOk;
  int32_t nextWritable = 4500;
  bool daoResult = true;
  std::string refusal;  // the class's own reason when daoResult is false
  int setConfigs = 0;
  devlib::CwLayout prepared, ended;
};

using Call = SpyDevice::Call;

class WriteEntriesSpy : public ::testing::Test {
 protected:
  WriteEntriesSpy() {
    zelk::CreateManager(zelk::kIdManager, manager_.put_void());
    handle_.device = std::make_unique<SpyDevice>(aspi_);
    handle_.manager = manager_;
    handle_.messageSource = source_.get();
    handle_.descriptor = &descriptor_;
    descriptor_.GetNextWritableAddress = [](DriverHandle* h, zelk::ITrack* t) {
      return NextWritableAddress(h, t->GetTrackType(), t->GetTrackNumber());
    };
    descriptor_.WaitUntilReady = [](DriverHandle*, uint32_t) { return true; };
  }
  ~WriteEntriesSpy() override {
    handle_.device.reset();
    handle_.manager.reset();
    manager_.reset();
    zelk::CleanupManager();
  }

  SpyDevice& spy() { return static_cast<SpyDevice&>(*handle_.device); }

  zelk::AspiManager aspi_;
  zelk::Ref<zelk::IManager> manager_;
  zelk::Ref<writer_bench::KeepingSource> source_ = zelk::adopt(new writer_bench::KeepingSource);
  DriverDescriptor descriptor_ = kCwDriver;
  DriverHandle handle_;
  zelk::Ref<FakeCD> cd_ = zelk::adopt(new FakeCD);
};

TEST_F(WriteEntriesSpy, TrackParametersGoThroughTheConfiguration) {
  FakeSession& session = cd_->AddSession();
  FakeTrack& data = session.Add(500, zelk::kTrackTypeMode1, 2048);
  FakeTrack& audio = session.Add(700);
  spy().held.trackBytes[5] = 0xEE;
  spy().held.mediumFlags[1] = 7;
  spy().held.dataForm = 9;
  spy().held.testWrite = 1;

  uint32_t reserved = 1, address = 0;
  ASSERT_TRUE(descriptor_.SetTrackParameters(&handle_, &data, &kWrite, 0, &reserved, &address));
  EXPECT_EQ(address, 4500u);
  EXPECT_EQ(reserved, 0u);
  EXPECT_EQ(spy().held.blockSize, 2048);
  EXPECT_EQ(spy().held.mediumFlags[1], 0);
  EXPECT_EQ(spy().held.trackMode, 1);
  EXPECT_EQ(spy().held.dataForm, 0);
  EXPECT_EQ(spy().held.trackBytes[5], 1);
  EXPECT_EQ(spy().held.testWrite, 1);  // the simulation stays as set

  spy().nextWritable = -150;
  ASSERT_TRUE(descriptor_.SetTrackParameters(&handle_, &audio, &kWrite, 0, &reserved, &address));
  EXPECT_EQ(address, static_cast<uint32_t>(-150));
  EXPECT_EQ(spy().held.blockSize, 2352);
  EXPECT_EQ(spy().held.mediumFlags[1], 1);
  EXPECT_EQ(spy().held.trackMode, 15);
  EXPECT_EQ(spy().held.trackBytes[5], 2);
  // Kind 4 is audio; only the session's last track carries the flag.
  EXPECT_EQ(spy().calls, (std::vector<Call>{{"WriteTrack", {0, 1, 1, 500, 4500, 0}},
                                            {"WriteTrack", {4, 15, 2, 700, -150, 1}}}));
  EXPECT_TRUE(source_->Codes().empty());
}

TEST_F(WriteEntriesSpy, AFailedTrackCommandIsToldButTheTrackGoesOn) {
  FakeSession& session = cd_->AddSession();
  FakeTrack& audio = session.Add(700);
  spy().commandStatus = devlib::kStatusFailed;
  uint32_t reserved = 0, address = 0;
  EXPECT_TRUE(descriptor_.SetTrackParameters(&handle_, &audio, &kWrite, 1, &reserved, &address));
  EXPECT_EQ(source_->Codes(), (std::vector<int32_t>{-25}));
}

TEST_F(WriteEntriesSpy, AFailedConfigurationFailsTheEntries) {
  FakeSession& session = cd_->AddSession();
  FakeTrack& audio = session.Add(700);
  spy().configStatus = devlib::kStatusFailed;
  uint32_t reserved = 0, address = 0;
  EXPECT_FALSE(descriptor_.SetTrackParameters(&handle_, &audio, &kWrite, 1, &reserved, &address));
  EXPECT_FALSE(descriptor_.PrepareDiscAtOnce(&handle_, &session, &kWrite));
  EXPECT_TRUE(spy().calls.empty());
  for (const Report& r : source_->Take())
    EXPECT_EQ(r.code, 59);
}

TEST_F(WriteEntriesSpy, FlushTellsTheTrackAndWhetherItIsTheLast) {
  FakeSession& session = cd_->AddSession();
  FakeTrack& first = session.Add(300, zelk::kTrackTypeMode2, 2336);
  FakeTrack& last = session.Add(300);
  EXPECT_TRUE(descriptor_.FlushCache(&handle_, &first, &kWrite, 1, 0, 300));
  EXPECT_TRUE(descriptor_.FlushCache(&handle_, &last, &kWrite, 1, 0, 750));
  EXPECT_TRUE(descriptor_.FlushCache(&handle_, nullptr, &kWrite, 1, 0, 900));
  EXPECT_EQ(spy().calls, (std::vector<Call>{{"Flush", {1, 1, 1, 300, 0, 0}},
                                            {"Flush", {1, 1, 2, 750, 4, 1}},
                                            {"Flush", {1, 1, 0, 900, 0, 1}}}));
  EXPECT_EQ(source_->Codes(), (std::vector<int32_t>{57, 58, 57, 58, 57, 58}));
}

TEST_F(WriteEntriesSpy, FixationLeavesAMultisessionDiscOpen) {
  for (const bool multisession : {false, true}) {
    SCOPED_TRACE(multisession);
    cd_->multisession = multisession;
    FakeSession& session = cd_->AddSession();
    session.Add(300, zelk::kTrackTypeMode1, 2048);
    session.Add(300);
    spy().calls.clear();
    EXPECT_TRUE(descriptor_.CloseSession(&handle_, &session));
    const int64_t number = session.tracks.back()->GetTrackNumber();
    EXPECT_EQ(spy().calls,
              (std::vector<Call>{{"Fixation", {4, 15, multisession ? 8 : 0, number}}}));
  }
  EXPECT_TRUE(source_->Codes().empty());
}

TEST_F(WriteEntriesSpy, DiscAtOnceHandsTheSessionLayoutToTheRecorder) {
  FakeSession& session = cd_->AddSession();
  session.Add(1000);
  session.Add(2000);
  spy().held.blockSize = 2048;
  ASSERT_TRUE(descriptor_.PrepareDiscAtOnce(&handle_, &session, &kWrite));
  ASSERT_TRUE(descriptor_.EndDiscAtOnce(&handle_, &session));
  // The first track's block size is configured before the preparation.
  EXPECT_EQ(spy().calls, (std::vector<Call>{{"PrepareDAO", {0, 2352}}, {"EndDAO", {}}}));
  for (const devlib::CwLayout* layout : {&spy().prepared, &spy().ended}) {
    ASSERT_EQ(layout->trackCount, 2);
    EXPECT_EQ(layout->discType, 1);
    EXPECT_EQ(layout->Track(0).start.ToFrames(), 0);
    EXPECT_EQ(layout->Track(1).start.ToFrames(), 1150);
    EXPECT_EQ(layout->Track(1).length.ToFrames(), 2000);
    EXPECT_EQ(layout->Track(1).pregap.ToFrames(), 150);
  }
  EXPECT_TRUE(source_->Codes().empty());
}

TEST_F(WriteEntriesSpy, DiscAtOnceFailures) {
  FakeSession& empty = cd_->AddSession();
  EXPECT_FALSE(descriptor_.PrepareDiscAtOnce(&handle_, &empty, &kWrite));
  EXPECT_FALSE(descriptor_.EndDiscAtOnce(&handle_, &empty));
  EXPECT_TRUE(spy().calls.empty());
  source_->Take();

  FakeSession& session = cd_->AddSession();
  session.Add(1000);
  // Without settings the layout is built and posted, and nothing is sent.
  EXPECT_FALSE(descriptor_.PrepareDiscAtOnce(&handle_, &session, nullptr));
  EXPECT_EQ(spy().setConfigs, 0);
  EXPECT_TRUE(spy().calls.empty());
  std::vector<Report> reports = source_->Take();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].Message().rfind("TOC\n", 0), 0u);
  EXPECT_TRUE(reports[1].IsLocation());

  // An end the recorder refuses leaves an unclosed disc: the user is told.
  spy().daoResult = false;
  EXPECT_FALSE(descriptor_.EndDiscAtOnce(&handle_, &session));
  EXPECT_EQ(source_->Codes(), (std::vector<int32_t>{-25}));
}

// A preparation the recorder's class refuses on its own, before any command
// (a layout its unit's track list cannot carry), leaves no sense data that
// could say why: the user is told in the class's own words, each time. A
// refusal that gives no words of its own never repeats an older text.
TEST_F(WriteEntriesSpy, ARefusedPreparationIsToldInTheClasssOwnWords) {
  FakeSession& session = cd_->AddSession();
  session.Add(1000);
  spy().daoResult = false;
  spy().refusal = "Dev_Spy :: PrepareDAO: 13 tracks; the track list holds 1 to 12";
  const auto told = [this] {
    std::vector<std::string> texts;
    for (const Report& r : source_->Take())
      if (r.code == zelk::kMsgCouldNotWrite)
        texts.push_back(r.Message());
    return texts;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(descriptor_.PrepareDiscAtOnce(&handle_, &session, &kWrite));
    EXPECT_EQ(told(), std::vector<std::string>{spy().refusal});
  }
  spy().refusal.clear();
  EXPECT_FALSE(descriptor_.PrepareDiscAtOnce(&handle_, &session, &kWrite));
  EXPECT_TRUE(told().empty());
}

}  // namespace
}  // namespace drivers

class WriteEntriesOnScriptedUnit : public devlib_test::DeviceBench {};

TEST_F(WriteEntriesOnScriptedUnit, AWriteThatNeverWentOutLeavesTheNextCommandOrdinary) {
  zelk::AspiManager aspi;
  drivers::DriverHandle handle;
  handle.descriptor = &drivers::kCwDriver;
  handle.device = std::make_unique<devlib::ScsiDevice>(aspi);
  ASSERT_TRUE(Open(*handle.device, devlib_test::InquiryData(5, "NOBODY", "WRITER")));
  // The base class cannot write, so nothing goes out for the block write.
  fake_.ClearLog();
  EXPECT_FALSE(drivers::kCwDriver.WriteBlocks(&handle, 0, 1, 2352, 0));
  EXPECT_TRUE(fake_.commands().empty());

  fake_.Push(devlib_test::ScsiAnswer::Ok());
  EXPECT_EQ(handle.device->TestUnitReady(), devlib::kStatusOk);
  ASSERT_EQ(fake_.commands().size(), 1u);
  EXPECT_FALSE(fake_.commands()[0].async);
  EXPECT_FALSE(fake_.HasPending());
}
