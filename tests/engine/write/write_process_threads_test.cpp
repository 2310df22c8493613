// The write process against a recorder whose driver entries are plain
// functions over an image in memory: report order, what lands where, and how
// each failure ends. The unit's own command sequences are tested against the
// emulated recorder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/string_object.h"
#include "engine/core/value_bag.h"
#include "engine/devlib/byte_order.h"
#include "engine/drivers/disc_contents.h"
#include "engine/write/write_buffer.h"
#include "engine/write/write_process.h"
#include "tests/engine/core/core_fakes.h"
#include "tests/engine/disc/disc_plan_fakes.h"
#include "zelk/message_codes.h"

namespace zelk {
namespace {

using testing::PlanDisc;
using testing::PlanStream;
using testing::RunWithWatchdog;
using testing::TaggedBytes;

constexpr uint32_t kBlock = 2352;
constexpr uint64_t kSecond = 75 * kBlock;

using Coded = std::tuple<Operation, Phase, int32_t>;

// The recorder's message source as the client would see it: every report,
// progress and fill value, and an abort answer a test chooses.
class ClientSource final : public Object<IMessageSource, kIdMessageSource> {
 public:
  void SetKindFiltered(MessageKind, bool) override {}
  bool IsKindFiltered(MessageKind) override { return false; }
  bool IsMessageFiltered(int32_t) override { return false; }
  void ReportMessage(Operation op, Phase phase, int32_t code, IValueBag* params) override {
    std::lock_guard lock(mutex);
    reports.emplace_back(op, phase, code);
    if (params && code == kMsgBufferTooSmall) {
      Ref<IString> name = MakeString("BLOCKS");
      params->GetInt(name.get(), &blocksParam);
    }
    if (params)
      bags[code] = share(params);
  }
  // A parameter of the last report of `code`; -1 when it carried none.
  int32_t ParamOf(int32_t code, const char* name) {
    std::lock_guard lock(mutex);
    int32_t value = -1;
    Ref<IString> key = MakeString(name);
    if (bags.count(code))
      bags[code]->GetInt(key.get(), &value);
    return value;
  }
  void ReportProgress(ProgressKind, int32_t value) override {
    std::lock_guard lock(mutex);
    progress.push_back(value);
  }
  void ReportBuffer(int32_t, int32_t value) override {
    std::lock_guard lock(mutex);
    fill.push_back(value);
  }
  bool QueryAbort(ProgressKind kind) override {
    EXPECT_EQ(kind, ProgressKind::Writing);
    ++questions;
    return abortWhen && abortWhen();
  }
  IValueBag* CreateParams() override { return MakeValueBag().detach(); }

  // The write's own reports (operation Write), in order.
  std::vector<int32_t> WriteCodes() {
    std::lock_guard lock(mutex);
    std::vector<int32_t> codes;
    for (const auto& [op, phase, code] : reports)
      if (op == Operation::Write && code != kMsgWritePartDone)
        codes.push_back(code);
    return codes;
  }
  std::vector<Coded> WriteReports() {
    std::lock_guard lock(mutex);
    std::vector<Coded> coded;
    for (const Coded& c : reports)
      if (std::get<0>(c) == Operation::Write && std::get<2>(c) != kMsgWritePartDone)
        coded.push_back(c);
    return coded;
  }
  int Count(int32_t code) {
    std::lock_guard lock(mutex);
    int n = 0;
    for (const Coded& c : reports)
      n += std::get<2>(c) == code;
    return n;
  }

  std::mutex mutex;
  std::vector<Coded> reports;
  std::vector<int32_t> progress;
  std::vector<int32_t> fill;
  int32_t blocksParam = 0;
  std::map<int32_t, Ref<IValueBag>> bags;
  int questions = 0;  // writer thread only
  std::function<bool()> abortWhen;
};

// A recorder in memory. Entries log their names; block writes land in the
// image at their address and must follow one another.
struct MemoryUnit {
  std::vector<std::string> calls;
  std::vector<uint8_t> image;
  std::vector<uint8_t> transfer = std::vector<uint8_t>(310000);
  uint32_t nextAddress = 0;
  bool outOfOrder = false;
  std::vector<uint32_t> trackStarts;
  int64_t failAfterBlocks = -1;
  uint64_t blocksWritten = 0;
  bool trackParamsOk = true;
  int32_t trackAddress = 0;  // added to the next address SetTrackParameters answers
  bool speedOk = true;
  bool flushOk = true;
  bool closeOk = true;
  bool endOk = true;
  int niceWhileWriting = 0;
  // What the unit was told, and what it did with the disc.
  bool simulating = false;
  bool finalize = false;
  bool closed = false;
  // What it reports afterwards where that differs from what it did.
  bool leavesSessionOpen = false;
  bool losesLastTrack = false;
  int32_t movesSecondTrackBy = 0;
  bool writesInSimulation = false;
  bool tocUnreadable = false;
  bool neverFinalizes = false;
  bool alwaysFinalizes = false;
};

int ThreadNice() {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}
MemoryUnit* unit = nullptr;

bool Speed(drivers::DriverHandle*, ICD* cd, const WriteSettings* settings) {
  unit->calls.push_back("speed");
  unit->simulating = settings->simulation != 0;
  unit->finalize = cd->IsFinalized();
  return unit->speedOk;
}
bool TrackAtOnce(drivers::DriverHandle*, ISession*, const WriteSettings*) {
  unit->calls.push_back("tao");
  return true;
}
bool TrackParams(drivers::DriverHandle*, ITrack* track, const WriteSettings*, uint8_t last,
                 uint32_t* reserved, uint32_t* address) {
  unit->calls.push_back("track " + std::to_string(track->GetTrackNumber()) + (last ? " last" : ""));
  *reserved = 0;
  *address = static_cast<uint32_t>(static_cast<int32_t>(unit->nextAddress) + unit->trackAddress);
  unit->trackStarts.push_back(*address);
  return unit->trackParamsOk;
}
bool Flush(drivers::DriverHandle*, ITrack*, const WriteSettings*, uint8_t, uint32_t,
           uint32_t address) {
  unit->calls.push_back("flush " + std::to_string(address));
  return unit->flushOk;
}
// The tracks go where the layout puts them, as a cue sheet would say.
bool PrepareDao(drivers::DriverHandle*, ISession* session, const WriteSettings*) {
  unit->calls.push_back("prepare");
  for (int32_t t = 0; t < session->GetTrackCount(); ++t)
    unit->trackStarts.push_back(static_cast<uint32_t>(adopt(session->GetTrack(t))->GetStartLBA()));
  return true;
}
bool EndDao(drivers::DriverHandle*, ISession*) {
  unit->calls.push_back("end");
  unit->closed = unit->endOk;
  return unit->endOk;
}
bool Close(drivers::DriverHandle*, ISession*) {
  unit->calls.push_back("close");
  unit->closed = unit->closeOk;
  return unit->closeOk;
}
// The disc as the unit tells it: blank after a test write, otherwise its
// tracks where they were written, closed as it was told.
IDiscContents* ReadContents(drivers::DriverHandle*) {
  unit->calls.push_back("read");
  drivers::DiscContentsParts parts;
  parts.discInformation = drivers::ByteBlock(drivers::kDiscInformationBytes, 0);
  std::vector<uint32_t> starts = unit->trackStarts;
  if (unit->simulating && !unit->writesInSimulation)
    starts.clear();
  if (unit->losesLastTrack && !starts.empty())
    starts.pop_back();
  if (starts.size() > 1)
    starts[1] = static_cast<uint32_t>(static_cast<int32_t>(starts[1]) + unit->movesSecondTrackBy);
  uint8_t status = kDiscEmpty;
  uint8_t lastSession = 0;
  if (!starts.empty()) {
    const bool open = !unit->closed || unit->leavesSessionOpen;
    const bool finalized = (unit->finalize && !unit->neverFinalizes) || unit->alwaysFinalizes;
    status = !open && finalized ? kDiscComplete : kDiscAppendable;
    lastSession = open ? 1 : finalized ? 3 : 0;
  }
  (*parts.discInformation)[2] = static_cast<uint8_t>(lastSession << 2 | status);
  if (!starts.empty() && !unit->tocUnreadable) {
    parts.tocCount = static_cast<int32_t>(starts.size()) + 1;
    parts.toc = drivers::ByteBlock(
        drivers::kTocHeaderBytes + drivers::kTocEntryBytes * (starts.size() + 1), 0);
    for (size_t i = 0; i <= starts.size(); ++i) {
      uint8_t* entry = parts.toc->data() + drivers::kTocHeaderBytes + drivers::kTocEntryBytes * i;
      entry[2] = static_cast<uint8_t>(i < starts.size() ? i + 1 : 0xAA);
      devlib::PutBE32(entry + 4, i < starts.size() ? starts[i] : unit->nextAddress);
    }
  }
  return new drivers::MmcDiscContents(std::move(parts));
}
bool Write(drivers::DriverHandle*, uint32_t lba, uint32_t count, uint32_t blockSize, uint8_t) {
  if (unit->failAfterBlocks >= 0 &&
      unit->blocksWritten + count > static_cast<uint64_t>(unit->failAfterBlocks))
    return false;
  if (lba != unit->nextAddress)
    unit->outOfOrder = true;
  unit->niceWhileWriting = ThreadNice();
  const uint64_t at = uint64_t{lba} * blockSize;
  if (unit->image.size() < at + uint64_t{count} * blockSize)
    unit->image.resize(at + uint64_t{count} * blockSize);
  std::memcpy(unit->image.data() + at, unit->transfer.data(), uint64_t{count} * blockSize);
  unit->nextAddress = lba + count;
  unit->blocksWritten += count;
  return true;
}
bool Ready(drivers::DriverHandle*, uint32_t ms) {
  unit->calls.push_back("ready " + std::to_string(ms));
  return true;
}
bool Eject(drivers::DriverHandle*) {
  unit->calls.push_back("eject");
  return true;
}
bool Lock(drivers::DriverHandle*, uint8_t lock) {
  unit->calls.push_back(lock ? "lock" : "unlock");
  return true;
}
uint8_t* DataBuffer(drivers::DriverHandle*) {
  return unit->transfer.data();
}
void Reset(drivers::DriverHandle*) {
  unit->calls.push_back("reset");
}
bool Caps(drivers::DriverHandle*, drivers::WriterCapsRecord* caps) {
  caps->daoSupported = 1;
  return true;
}

drivers::DriverDescriptor MemoryDriver() {
  drivers::DriverDescriptor d{};
  d.GetWriterCaps = Caps;
  d.SetSpeedAndSimulation = Speed;
  d.SetTrackParameters = TrackParams;
  d.FlushCache = Flush;
  d.PrepareDiscAtOnce = PrepareDao;
  d.SetTrackAtOnce = TrackAtOnce;
  d.EndDiscAtOnce = EndDao;
  d.CloseSession = Close;
  d.WriteBlocks = Write;
  d.WaitUntilReady = Ready;
  d.ReadDiscContents = ReadContents;
  d.OpenTray = Eject;
  d.LockTray = Lock;
  d.GetDataBuffer = DataBuffer;
  d.ResetDevice = Reset;
  return d;
}

class WriteProcessThreads : public ::testing::Test {
 public:
  WriteProcessThreads() { unit = &memory; }
  ~WriteProcessThreads() override { unit = nullptr; }

  bool Write(bool dao = false, bool simulation = false, bool noEject = false,
             uint32_t bufferBytes = 16777216) {
    WriteSettings settings{bufferBytes, 8, static_cast<uint8_t>(simulation),
                           static_cast<uint8_t>(dao), static_cast<uint8_t>(noEject)};
    bool ok = false;
    RunWithWatchdog(std::chrono::seconds(20), [&] {
      niceBefore = ThreadNice();
      ok = WriteProcess(source.get(), driver, nullptr, kept).WriteCD(disc.get(), &settings);
      niceAfter = ThreadNice();
    });
    EXPECT_FALSE(kept) << "the recorder keeps no buffer after a write";
    EXPECT_FALSE(memory.outOfOrder);
    return ok;
  }

  Ref<PlanStream> Stream(uint32_t tag, uint64_t length) {
    auto s = adopt(new PlanStream(tag, length));
    streams.push_back(s);
    return s;
  }

  // The image from block `start` on, `blocks` long.
  std::vector<uint8_t> Blocks(uint64_t start, uint64_t blocks) const {
    EXPECT_LE((start + blocks) * kBlock, memory.image.size());
    auto from = memory.image.begin() + static_cast<ptrdiff_t>(start * kBlock);
    return {from, from + static_cast<ptrdiff_t>(blocks * kBlock)};
  }
  // A track's audio completed with zeros to `blocks` blocks.
  static std::vector<uint8_t> Audio(uint32_t tag, uint64_t length, uint64_t blocks) {
    auto bytes = TaggedBytes(tag, length);
    bytes.resize(blocks * kBlock, 0);
    return bytes;
  }

  MemoryUnit memory;
  int niceBefore = 0;
  int niceAfter = 0;
  drivers::DriverDescriptor driver = MemoryDriver();
  Ref<ClientSource> source = adopt(new ClientSource);
  Ref<PlanDisc> disc = adopt(new PlanDisc);
  Ref<IBuffer> kept;
  std::vector<Ref<PlanStream>> streams;
};

// Three tracks track-at-once: a 1000-byte one (its own block and 149 of
// silence: two seconds, as long as the track the unit was told of), exactly
// one second (150 blocks: padded to two seconds), and a long one; each lands
// where the unit said, and the reports come in order.
TEST_F(WriteProcessThreads, TrackAtOnceWritesEachTrackWhereTheUnitSays) {
  memory.nextAddress = 0;
  disc->AddSession(
      {Stream(1, 1000).get(), Stream(2, kSecond).get(), Stream(3, 400 * kBlock + 5).get()});
  ASSERT_TRUE(Write());

  EXPECT_EQ(memory.trackStarts, (std::vector<uint32_t>{0, 150, 300}));
  EXPECT_EQ(Blocks(0, 150), Audio(1, 1000, 150));
  EXPECT_EQ(Blocks(150, 150), Audio(2, kSecond, 150));
  EXPECT_EQ(Blocks(300, 401), Audio(3, 400 * kBlock + 5, 401));
  EXPECT_EQ(memory.image.size(), 701u * kBlock);
  EXPECT_EQ(memory.calls,
            (std::vector<std::string>{"speed", "tao", "track 1 last", "flush 150", "track 2 last",
                                      "flush 300", "track 3 last", "flush 701", "close",
                                      "ready 60000", "read", "unlock", "eject"}));
  EXPECT_EQ(
      source->WriteCodes(),
      (std::vector<int32_t>{kMsgChecksOk, kMsgWriteSettings, kMsgPreBuffering, kMsgRecordingCd,
                            kMsgWritingTrack, kMsgPreBuffering, kMsgWritingTrack, kMsgPreBuffering,
                            kMsgWritingTrack, kMsgWritingLeadOut, kMsgRecordingCompleted,
                            kMsgCheckingDisc, kMsgDetachingCd, kMsgNoError}));
  EXPECT_EQ(disc->detaches, 1);
  // Blocks go out at raised priority where the system allows it, and the
  // thread is back where it was afterwards.
  EXPECT_LE(memory.niceWhileWriting, niceBefore);
  EXPECT_EQ(niceAfter, niceBefore);
  // Padding counts as written but not in the total: the last value passes 100.
  ASSERT_FALSE(source->progress.empty());
  EXPECT_GT(source->progress.back(), 100);
  EXPECT_FALSE(source->fill.empty());
  EXPECT_EQ(source->questions, source->Count(kMsgWritePartDone));
}

TEST_F(WriteProcessThreads, SimulationKeepsTheDiscObject) {
  disc->AddSession({Stream(1, 200 * kBlock).get()});
  ASSERT_TRUE(Write(false, true));
  EXPECT_EQ(disc->detaches, 0);
  const auto codes = source->WriteCodes();
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[codes.size() - 3], kMsgRecordingCompleted);
  EXPECT_EQ(codes[codes.size() - 2], kMsgCheckingDisc);
  EXPECT_EQ(codes.back(), kMsgNoError);
}

// Disc-at-once: one ring for the session from block 0, 150 blocks of silence
// between tracks, and a short track filled up to the length the layout gave
// it, so the next track starts where the layout says.
TEST_F(WriteProcessThreads, DiscAtOnceLaysTracksOutAsTheLayout) {
  disc->AddSession({Stream(1, 1000).get(), Stream(2, 300 * kBlock).get()});
  ASSERT_TRUE(Write(true));
  EXPECT_EQ(Blocks(0, 150), Audio(1, 1000, 150));
  EXPECT_EQ(Blocks(150, 150), std::vector<uint8_t>(150 * kBlock, 0));
  EXPECT_EQ(Blocks(300, 300), Audio(2, 300 * kBlock, 300));
  EXPECT_EQ(memory.image.size(), 600u * kBlock);
  EXPECT_EQ(memory.calls, (std::vector<std::string>{"speed", "prepare", "end", "ready 60000",
                                                    "read", "unlock", "eject"}));
  EXPECT_EQ(source->WriteReports(),
            (std::vector<Coded>{{Operation::Write, Phase::Progress, kMsgChecksOk},
                                {Operation::Write, Phase::Progress, kMsgWriteSettings},
                                {Operation::Write, Phase::Begin, kMsgPreBuffering},
                                {Operation::Write, Phase::Progress, kMsgRecordingCd},
                                {Operation::Write, Phase::Progress, kMsgWritingLeadIn},
                                {Operation::Write, Phase::Progress, kMsgWritingData},
                                {Operation::Write, Phase::Progress, kMsgWritingLeadOut},
                                {Operation::Write, Phase::Done, kMsgRecordingCompleted},
                                {Operation::Write, Phase::Progress, kMsgCheckingDisc},
                                {Operation::Write, Phase::Done, kMsgDetachingCd},
                                {Operation::Write, Phase::Done, kMsgNoError}}));
}

// After its last step the write asks the unit what the disc holds; each way
// the answer can differ from what was written fails the write with what the
// unit reports, and a unit that cannot tell leaves the write as it went.
TEST_F(WriteProcessThreads, DiscReadBackFailsTheWriteOnAnyDifference) {
  struct Case {
    const char* name;
    void (*arrange)(WriteProcessThreads&);
    bool dao;
    bool simulation;
    int32_t failure;  // 0: the write goes through
    std::vector<std::pair<const char*, int32_t>> params = {};
  };
  const Case cases[] = {
      {"as written", [](WriteProcessThreads&) {}, false, false, 0},
      {"as written, disc-at-once", [](WriteProcessThreads&) {}, true, false, 0},
      {"session left open", [](WriteProcessThreads& t) { t.memory.leavesSessionOpen = true; }, true,
       false, kMsgReadBackSessionOpen},
      {"left open when it was to be finalized",
       [](WriteProcessThreads& t) { t.memory.neverFinalizes = true; }, false, false,
       kMsgReadBackNotFinalized},
      {"finalized when it was to stay open",
       [](WriteProcessThreads& t) {
         t.disc->finalized = false;
         t.disc->multisession = true;
         t.memory.alwaysFinalizes = true;
       },
       false, false, kMsgReadBackFinalized},
      {"a track missing",
       [](WriteProcessThreads& t) { t.memory.losesLastTrack = true; },
       false,
       false,
       kMsgReadBackTrackCount,
       {{"TRACKS", 1}, {"WRITTEN", 2}}},
      {"a track moved",
       [](WriteProcessThreads& t) { t.memory.movesSecondTrackBy = 150; },
       false,
       false,
       kMsgReadBackTrackMoved,
       {{"TRACK", 2}, {"BLOCK", 450}, {"WRITTEN", 300}}},
      {"simulation leaves a blank disc", [](WriteProcessThreads&) {}, false, true, 0},
      {"simulation changed the disc",
       [](WriteProcessThreads& t) { t.memory.writesInSimulation = true; }, false, true,
       kMsgReadBackNotBlank},
      // Until the tray opens the unit tells what it simulated, still open.
      {"simulated session left open",
       [](WriteProcessThreads& t) {
         t.memory.writesInSimulation = true;
         t.memory.leavesSessionOpen = true;
       },
       false, true, 0},
      {"table of contents unreadable",
       [](WriteProcessThreads& t) {
         t.memory.tocUnreadable = true;
         t.memory.losesLastTrack = true;
       },
       false, false, 0},
      {"no read at all", [](WriteProcessThreads& t) { t.driver.ReadDiscContents = nullptr; }, true,
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memory = MemoryUnit{};
    driver = MemoryDriver();
    source = adopt(new ClientSource);
    disc = adopt(new PlanDisc);
    disc->AddSession({Stream(1, 300 * kBlock).get(), Stream(2, 300 * kBlock).get()});
    c.arrange(*this);
    const bool ok = Write(c.dao, c.simulation);
    EXPECT_EQ(ok, c.failure == 0);
    const auto codes = source->WriteCodes();
    const bool readBack = driver.ReadDiscContents && !memory.tocUnreadable;
    EXPECT_EQ(source->Count(kMsgCheckingDisc), 1);
    EXPECT_EQ(source->Count(kMsgDiscNotChecked), readBack ? 0 : 1);
    if (c.failure) {
      ASSERT_GE(codes.size(), 3u);
      EXPECT_EQ(std::vector<int32_t>(codes.end() - 3, codes.end()),
                (std::vector<int32_t>{kMsgCheckingDisc, c.failure, kMsgWriteFailed}));
      EXPECT_EQ(disc->detaches, 0);
    } else {
      EXPECT_EQ(codes.back(), kMsgNoError);
    }
    for (const auto& [name, value] : c.params)
      EXPECT_EQ(source->ParamOf(c.failure, name), value) << name;
    // The unit is asked before the tray opens.
    if (readBack) {
      EXPECT_LT(std::find(memory.calls.begin(), memory.calls.end(), "read"),
                std::find(memory.calls.begin(), memory.calls.end(), "eject"));
    }
  }
}

// How each failure ends: the reports after the point of failure, and whether
// the unit was reset and the tray opened.
TEST_F(WriteProcessThreads, FailuresEndCleanly) {
  struct Case {
    const char* name;
    void (*arrange)(WriteProcessThreads&);
    bool noEject;
    std::vector<int32_t> tail;  // the last reports of the write
    std::vector<std::string> callsTail;
    bool dao = false;
  };
  const Case cases[] = {
      {"changed disc",
       [](WriteProcessThreads& t) { t.disc->changed = true; },
       false,
       {kMsgCdLost},
       {"unlock"}},
      {"speed refused",
       [](WriteProcessThreads& t) { t.memory.speedOk = false; },
       false,
       {kMsgGeneralOptionsFailed},
       {"speed", "unlock"}},
      {"track refused",
       [](WriteProcessThreads& t) { t.memory.trackParamsOk = false; },
       false,
       {kMsgResettingDevice, kMsgRecordingCompleted, kMsgWriteFailed},
       {"track 1 last", "reset", "unlock", "eject"}},
      {"no write address",
       [](WriteProcessThreads& t) { t.memory.trackAddress = -1; },
       true,
       {kMsgResettingDevice, kMsgRecordingCompleted, kMsgWriteFailed},
       {"track 1 last", "reset", "unlock"}},
      {"device error",
       [](WriteProcessThreads& t) { t.memory.failAfterBlocks = 10; },
       false,
       {kMsgWritingTrack, kMsgCouldNotWrite, kMsgResettingDevice, kMsgRecordingCompleted,
        kMsgWriteFailed},
       {"flush 0", "reset", "unlock", "eject"}},
      {"abort",
       [](WriteProcessThreads& t) {
         t.source->abortWhen = [&t] { return t.memory.blocksWritten >= 54; };
       },
       false,
       {kMsgWritingTrack, kMsgUserAborted, kMsgResettingDevice, kMsgRecordingCompleted,
        kMsgWriteFailed},
       {"ready 1500", "flush 27", "reset", "unlock", "eject"}},
      // Blocks the unit could not put on the disc, and a session it could not
      // close, leave no written disc.
      {"flush refused",
       [](WriteProcessThreads& t) { t.memory.flushOk = false; },
       false,
       {kMsgResettingDevice, kMsgRecordingCompleted, kMsgWriteFailed},
       {"flush 300", "reset", "unlock", "eject"}},
      {"close refused",
       [](WriteProcessThreads& t) { t.memory.closeOk = false; },
       false,
       {kMsgWritingLeadOut, kMsgResettingDevice, kMsgRecordingCompleted, kMsgWriteFailed},
       {"close", "reset", "unlock", "eject"}},
      {"disc-at-once end refused",
       [](WriteProcessThreads& t) { t.memory.endOk = false; },
       false,
       {kMsgWritingLeadOut, kMsgRecordingCompleted, kMsgWriteFailed},
       {"end", "unlock", "eject"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteProcessThreads& t = *this;
    memory = MemoryUnit{};
    source = adopt(new ClientSource);
    disc = adopt(new PlanDisc);
    disc->AddSession({Stream(1, 300 * kBlock).get()});
    c.arrange(t);
    EXPECT_FALSE(Write(c.dao, false, c.noEject));
    const auto codes = source->WriteCodes();
    ASSERT_GE(codes.size(), c.tail.size());
    EXPECT_EQ(
        std::vector<int32_t>(codes.end() - static_cast<ptrdiff_t>(c.tail.size()), codes.end()),
        c.tail);
    ASSERT_GE(memory.calls.size(), c.callsTail.size());
    EXPECT_EQ(
        std::vector<std::string>(memory.calls.end() - static_cast<ptrdiff_t>(c.callsTail.size()),
                                 memory.calls.end()),
        c.callsTail);
    EXPECT_EQ(disc->detaches, 0);
  }
}

// A failure after more than a ring-full went out in one track is an
// underrun; within the first ring-full it is the unit's.
// The ring holds 60 blocks and a block write carries up to 27, so a unit that
// refuses to go past block 60 has taken at most 60 in this call, and one that
// refuses to go past block 90 more than 60.
TEST_F(WriteProcessThreads, UnderrunIsAFailureAfterARingFull) {
  for (const auto& [failAfter, code] :
       {std::pair{27, kMsgCouldNotWrite}, std::pair{60, kMsgCouldNotWrite},
        std::pair{90, kMsgBufferUnderrun}}) {
    SCOPED_TRACE(failAfter);
    memory = MemoryUnit{};
    memory.failAfterBlocks = failAfter;
    source = adopt(new ClientSource);
    disc = adopt(new PlanDisc);
    disc->AddSession({Stream(1, 300 * kBlock).get()});
    EXPECT_FALSE(Write(false, false, false, 60 * kBlock));
    EXPECT_EQ(source->Count(code), 1);
  }
}

TEST_F(WriteProcessThreads, BufferTooSmallIsRefused) {
  disc->AddSession({Stream(1, 300 * kBlock).get()});
  EXPECT_FALSE(Write(false, false, false, 65536));
  EXPECT_EQ(source->Count(kMsgBufferTooSmall), 1);
  EXPECT_EQ(source->blocksParam, 27);
  EXPECT_EQ(source->WriteCodes().back(), kMsgWriteFailed);
}

// The ring a buffer size gives: whole blocks, more than one block write's
// worth, and never more than the cap, however large the request.
TEST_F(WriteProcessThreads, WriteBufferSizes) {
  struct Case {
    uint32_t bytes;
    uint32_t blockSize;
    int32_t capacity;  // 0: no buffer
  };
  const Case cases[] = {
      {65856, kBlock, 28},
      {16777216, kBlock, 7133},
      {0xFFFFFFFF, kBlock, (1 << 30) / kBlock - 1},
      {0xFFFFFFFF, 1, (1 << 30) - 1},
      {0xFFFFFFFF, 0, 0},
      {0xFFFFFFFF, 65537, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " / " + std::to_string(c.blockSize));
    Ref<IBuffer> made =
        WriteProcess(source.get(), driver, nullptr, kept).CreateWriteBuffer(c.bytes, c.blockSize);
    EXPECT_EQ(made ? made->GetCapacityBlocks() : 0, c.capacity);
    kept.reset();
  }
  EXPECT_EQ(source->Count(kMsgBufferTooSmall), 0);

  // One write keeps its ring for the next track of the same block size.
  WriteProcess process(source.get(), driver, nullptr, kept);
  Ref<IBuffer> first = process.CreateWriteBuffer(16777216, kBlock);
  EXPECT_EQ(process.CreateWriteBuffer(16777216, kBlock).get(), first.get());
  EXPECT_NE(process.CreateWriteBuffer(16777216, 2048).get(), first.get());
}

// A second session is not started once the first one failed.
TEST_F(WriteProcessThreads, WriteStopsAtTheFirstFailedSession) {
  disc->multisession = true;
  disc->finalized = false;
  disc->AddSession({Stream(1, 300 * kBlock).get()});
  disc->AddSession({Stream(2, 300 * kBlock).get()});
  memory.failAfterBlocks = 10;
  EXPECT_FALSE(Write());
  EXPECT_EQ(std::count(memory.calls.begin(), memory.calls.end(), "tao"), 1);
  EXPECT_EQ(source->Count(kMsgRecordingCompleted), 1);
}

// A source that hangs part-way: the writer drains the ring, keeps asking
// about aborting while it waits, and ends when told to.
TEST_F(WriteProcessThreads, StuckSourceCannotHoldTheWrite) {
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
  } gate;
  class HangingStream final : public Object<IDataStream, kIdDataStream> {
   public:
    explicit HangingStream(Gate& gate) : gate_(gate) {}
    void* QuerySource(int32_t) override { return nullptr; }
    bool Read(void*, uint32_t) override { return false; }
    uint32_t ReadSome(void* buf, uint32_t n) override {
      if (position_ >= 100 * kBlock) {
        hanging = true;
        std::unique_lock lock(gate_.m);
        gate_.cv.wait(lock, [&] { return gate_.open; });
        return 0;
      }
      n = std::min<uint32_t>(n, static_cast<uint32_t>(100 * kBlock - position_));
      std::memset(buf, 1, n);
      position_ += n;
      return n;
    }
    bool Skip(uint32_t) override { return false; }
    uint32_t ReadAvailable(void* buf, uint32_t n) override { return ReadSome(buf, n); }
    bool IsEOF() override { return false; }
    bool HasError() override { return false; }
    uint64_t GetLength() override { return 1000 * kBlock; }
    uint64_t GetPosition() override { return position_; }
    bool Reset() override { return true; }
    bool Test() override { return true; }
    std::atomic<bool> hanging{false};

   private:
    Gate& gate_;
    uint64_t position_ = 0;
  };
  auto stream = adopt(new HangingStream(gate));
  disc->AddSession({stream.get()});
  int waits = 0;
  source->abortWhen = [&] {
    if (!stream->hanging || ++waits < 3)
      return false;
    std::lock_guard lock(gate.m);
    gate.open = true;
    gate.cv.notify_all();
    return true;
  };
  EXPECT_FALSE(Write(false, false, false, 60 * kBlock));
  EXPECT_EQ(source->Count(kMsgUserAborted), 1);
  EXPECT_EQ(memory.blocksWritten, 100u);
}

// A buffer whose last bytes can never make a whole block: once its fill
// side has ended the loop fails instead of waiting for ever.
TEST_F(WriteProcessThreads, WritePartFailsWhenNoBlockCanCome) {
  Ref<IBuffer> buffer = MakeWriteBuffer(source.get(), 100, kBlock, 27);
  auto stream = Stream(1, 10 * kBlock + 1000);
  ASSERT_TRUE(buffer->AddStream(stream.get(), 0));
  ASSERT_TRUE(buffer->Fill(nullptr));
  ASSERT_TRUE(buffer->AsyncFillBuffer());
  uint32_t address = 0;
  bool ok = true;
  RunWithWatchdog(std::chrono::seconds(20), [&] {
    ok = WriteProcess(source.get(), driver, nullptr, kept).WritePart(&address, buffer.get());
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(address, 10u);
  EXPECT_EQ(source->Count(kMsgStreamShorterThanTrack), 1);
  buffer->Stop();
}

}  // namespace
}  // namespace zelk
