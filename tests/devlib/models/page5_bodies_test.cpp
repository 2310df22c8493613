// Golden command sequences of the page-05 bodies that units keeping page 05
// behind a block descriptor in MODE SENSE/SELECT(6), with their speed in
// vendor page 31h, write with (the TEAC units): a small recorder made of
// those bodies alone, on a SCSI unit whose page 05 is 0x36 bytes long and
// that takes a shorter length byte in a list that holds the whole page. The
// lists are decoded as well.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/devlib/models/page5/page5_bodies.h"
#include "platform/emu/unit.h"
#include "tests/devlib/models/model_command_bench.h"

namespace writer_bench {
namespace {

// Drives shared page-05 functions through a thin recorder class and compares the commands an
// emulated unit logged, and the bytes in their lists, with expected values. Open starts the unit,
// adds a dialect that answers for the speed page and returns the recorder; each test then calls
// its operations and collects what was sent with Take. The recorder holds the pause, track counter
// and remembered address that the functions work on, while test write, page 05 and the speed code
// live in the unit. Tests that look at one operation alone first clear the log of the setup
// commands.
constexpr const char* kName = "Dev_TEAC56S";

// A recorder whose writing operations are the bodies, with the pause, track
// counter and remembered address of its own, as such a class keeps them.
class BodiesRecorder final : public ScsiDevice {
 public:
  explicit BodiesRecorder(zelk::AspiManager& manager) : ScsiDevice(manager) {}

  // The pause member goes to both the reading and the sending function; after SetConfig with a
  // pause of 3 it holds 3.
  uint16_t ReadConfig(int, CwConfig& config) override {
    return ReadConfigBehindDescriptor(*this, pause, config, kName);
  }
  bool KeepsChosenSpeed() const override { return true; }
  uint16_t SetConfig(const CwConfig& config, int) override {
    return SendConfigBehindDescriptor(*this, pause, config, kName);
  }
  // The track counter decides the source: at 0 the unit is asked for its track information, while
  // at 2 the remembered address comes back and no command is sent.
  int32_t FirstWriteAdress(uint8_t, uint8_t, uint32_t, uint8_t) override {
    return NextWritableAddressInSession(*this, trackCounter, rememberedAddress);
  }
  // Only kind, mode and track are passed on. The test write is not a parameter, so the function
  // has to read it back from the unit before it sends the page.
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t, uint8_t, uint32_t,
                      int32_t, uint8_t) override {
    return SendTrackPageBehindDescriptor(*this, kind, mode, track, kName);
  }
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) override {
    return WriteBlocksOnce(*this, lba, count, blockSize);
  }
  uint16_t Flush(uint8_t, uint8_t, uint8_t, uint32_t, uint8_t, uint8_t) override {
    return SynchronizeCache(*this);
  }
  // The cast keeps the low byte only, which is enough because CD track numbers end at 99.
  uint16_t Fixation(uint8_t, uint8_t, int32_t, int32_t track) override {
    return CloseSessionAndWait(*this, static_cast<uint8_t>(track));
  }
  // longPage makes the list carry the full page: 8 header bytes, 2 for page code and length, and
  // 0x36 of page give the 64 bytes (0x40) the session-at-once test expects.
  bool PrepareDAO(CwLayout& layout, uint8_t) override {
    SessionAtOnceBody body;
    body.className = kName;
    body.longPage = true;
    return PrepareSessionAtOnce(*this, layout, body);
  }
  bool EndDAO(CwLayout&) override { return EndSessionAtOnce(*this); }

  // In seconds; page 05 carries it in frames, 75 to the second.
  uint16_t pause = 2;
  int16_t trackCounter = 0;
  int32_t rememberedAddress = 0;
};

// Vendor page 31h of these units: two bytes, the speed code first.
class SpeedPage final : public emu::Dialect {
 public:
  // Returning true means the command has been answered here; false leaves it to the unit, which is
  // how MODE SENSE and MODE SELECT for page 05 still reach the emulated page.
  bool Execute(emu::Unit& u, emu::Command& c) override {
    // The mask drops the page control bits, so current, changeable and default values all get the
    // same answer.
    if (c.cdb[0] == 0x1A && (c.cdb[2] & 0x3F) == 0x31) {
      // Four header bytes, an 8-byte block descriptor and the 4-byte page. The first byte, 15, is
      // the length of what follows it, and 0x000930 in the descriptor is a block length of 2352.
      const uint8_t data[16] = {15, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30, 0x31, 2, code, 0};
      u.Answer(c, data, sizeof data, c.cdb[4]);
      return true;
    }
    // The length is tested first, so a shorter list is never read at offsets 12 and 13.
    if (c.cdb[0] == 0x15 && c.length == 16 && c.data[12] == 0x31 && c.data[13] == 2) {
      c.parameterList = true;
      code = c.data[14];
      return true;
    }
    return false;
  }
  // Starts at 0, the code for 1x, so a test that reads another speed shows that something set it.
  uint8_t code = 0;
};

class Page5Bodies : public ModelCommandBench {
 protected:
  BodiesRecorder& Open(std::initializer_list<const char*> faults = {}) {
    emu::UnitConfig config = UnitWith(faults);
    config.adapterId = "SCSI";
    config.maxTargets = 8;
    config.scsi2 = true;
    // Longer than the 0x32 the configuration and track pages state in their length byte;
    // lenientPageLength on the next line lets the unit take such a list.
    config.page05Length = 0x36;
    config.lenientPageLength = true;
    config.writeSpeeds = {1, 2, 4, 6};
    Start<BodiesRecorder>(config, drivers::kCwDriver);
    // The unit takes ownership of the dialect, so the plain pointer is fetched before the move and
    // is good only while the unit keeps it.
    auto dialect = std::make_unique<SpeedPage>();
    speedPage_ = dialect.get();
    unit_->AddDialect(std::move(dialect));
    PollWhileSleeping();
    return dynamic_cast<BodiesRecorder&>(*handle->device);
  }

  SpeedPage* speedPage_ = nullptr;
};

// 0x44 is 68 bytes: 4 of header, 8 of block descriptor, 2 of page code and length, and 0x36 of
// page.
const char* const kSensePage05 = "1A 00 05 00 44 00 in 68 GOOD";
const char* const kSensePage31 = "1A 00 31 00 10 00 in 16 GOOD";
const char* const kSelectSpeed = "15 10 00 00 10 00 out 16 GOOD";
const char* const kSelectPage05 = "15 10 00 00 44 00 out 68 GOOD";

// Header and block descriptor of a MODE SELECT(6) list: descriptor length 8,
// the density code, the block length.
void ExpectDescriptor(const Bytes& list, uint8_t density, uint32_t blockLength) {
  // A fatal failure leaves only this helper, not the calling test, but it keeps the reads up to
  // byte 11 inside the list.
  ASSERT_GE(list.size(), 12u);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[3], 8) << "block descriptor length";
  EXPECT_EQ(list[4], density) << "density code";
  EXPECT_EQ(emu::Get24(&list[9]), blockLength);
}

// Page bytes start at offset 12 of the list, behind header and descriptor, so list byte 26 is byte
// 14 of the page, the pause: 3 seconds give 225 frames. The speed goes first, as code 3 in page
// 31h, and the page still states length 0x32 although 68 bytes are sent.
TEST_F(Page5Bodies, ConfigurationGoesOutAsSpeedPageThenPage05AndComesBack) {
  BodiesRecorder& device = Open();
  CwConfig config = Config(kSpeedSix, true);
  config.pauseSeconds = 3;
  ASSERT_EQ(device.SetConfig(config, 0), kStatusOk);
  const auto sent = Take();
  ASSERT_EQ(Commands(sent), (Lines{kSelectSpeed, kSelectPage05}));
  ExpectDescriptor(sent[0].data, 0x04, 2352);
  EXPECT_EQ(Bytes(sent[0].data.begin() + 12, sent[0].data.end()), (Bytes{0x31, 0x02, 0x03, 0x00}));
  const Bytes& page = sent[1].data;
  ExpectDescriptor(page, 0x04, 2352);
  EXPECT_EQ(page[12], 0x05);
  EXPECT_EQ(page[13], 0x32);
  EXPECT_EQ(page[14], 0x11) << "track-at-once, test write";
  EXPECT_EQ(emu::Get16(&page[26]), 3 * 75) << "pause in frames";
  EXPECT_EQ(device.pause, 3);
  EXPECT_TRUE(unit_->pages().testWrite());
  EXPECT_EQ(unit_->writeState().blockLength, 2352u);
  EXPECT_EQ(speedPage_->code, 3);

  // A fresh configuration, so the values checked below come from the two pages read back and not
  // from what was set above.
  CwConfig read;
  ASSERT_EQ(device.GetConfig(0, read), kStatusOk);
  EXPECT_EQ(Commands(Take()), (Lines{kSensePage05, kSensePage31}));
  EXPECT_EQ(read.testWrite, 1);
  EXPECT_EQ(read.blockSize, 2352);
  EXPECT_EQ(read.speed, kSpeedSix);
  EXPECT_EQ(read.pauseSeconds, 3);
}

struct SpeedCase {
  uint16_t code;
  uint8_t sent;       // in page 31h
  uint16_t readBack;  // the code GetConfig makes of it
};

class Page5BodiesSpeed : public Page5Bodies, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(Page5BodiesSpeed, CodeInPage31AndBack) {
  BodiesRecorder& device = Open();
  ASSERT_EQ(device.SetConfig(Config(GetParam().code, false), 0), kStatusOk);
  // Offset 14 is the speed code: 12 bytes of header and descriptor, then page code and page
  // length.
  EXPECT_EQ(Take().front().data.at(14), GetParam().sent);
  CwConfig read;
  ASSERT_EQ(device.GetConfig(0, read), kStatusOk);
  EXPECT_EQ(read.speed, GetParam().readBack);
}

// 1x, 2x, 4x and 6x have codes of their own; anything faster asks for the
// unit's fastest, which reads back as 6x, the fastest of these units.
INSTANTIATE_TEST_SUITE_P(Codes, Page5BodiesSpeed,
                         ::testing::Values(SpeedCase{kSpeedSingle, 0, kSpeedSingle},
                                           SpeedCase{kSpeedDouble, 1, kSpeedDouble},
                                           SpeedCase{kSpeedQuad, 2, kSpeedQuad},
                                           SpeedCase{kSpeedSix, 3, kSpeedSix},
                                           SpeedCase{8, 0xFF, kSpeedSix}),
                         [](const ::testing::TestParamInfo<SpeedCase>& info) {
                           // The byte is widened to int, so 0xFF becomes "Sends255"; the codes
                           // differ from row to row, which keeps the test names unique.
                           return "Sends" + std::to_string(info.param.sent);
                         });

// Once the user chose a speed, the configuration reports that one.
TEST_F(Page5Bodies, ChosenSpeedIsTheSpeedReported) {
  BodiesRecorder& device = Open();
  ASSERT_TRUE(device.SetSpeed(4));
  CwConfig read;
  ASSERT_EQ(device.GetConfig(0, read), kStatusOk);
  EXPECT_EQ(read.speed, kSpeedQuad);
}

// Both lists must agree: 2048-byte blocks with track mode 2 give density 0x81 in the speed page's
// descriptor as well as in page 05's.
TEST_F(Page5Bodies, Mode2DataBlocksHaveTheirDensity) {
  BodiesRecorder& device = Open();
  CwConfig config = Config(kSpeedQuad, false);
  config.blockSize = 2048;
  config.trackMode = 2;
  ASSERT_EQ(device.SetConfig(config, 0), kStatusOk);
  const auto sent = Take();
  ExpectDescriptor(sent[0].data, 0x81, 2048);
  ExpectDescriptor(sent[1].data, 0x81, 2048);
}

struct TrackPageCase {
  const char* name;
  uint8_t kind, mode, track;
  uint32_t blockLength;
  // As raw page bytes. 0xC4 combines the multi-session field 3 in the top two bits with track mode
  // 4, while an audio track leaves both at 0.
  uint8_t trackMode, blockType, sessionFormat;
};

class Page5BodiesTrack : public Page5Bodies, public ::testing::WithParamInterface<TrackPageCase> {};

TEST_P(Page5BodiesTrack, RezeroConfigurationPageAndTrackInformation) {
  const TrackPageCase& c = GetParam();
  BodiesRecorder& device = Open();
  // Sets test write in the unit; the track page must then carry it as 0x11, test write bit 0x10
  // plus write type 1.
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, true), 0), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.WriteTrack(c.kind, c.mode, c.track, 0, 0, 100, 0, 1), kStatusOk);
  const auto sent = Take();
  ASSERT_EQ(Commands(sent),
            (Lines{kRezero, kSensePage05, kSensePage31, kSelectPage05, kTrackInfo}));
  const Bytes& list = sent[3].data;
  // The track's own block length goes out, but with density 0 rather than the 0x04 of the
  // configuration's list.
  ExpectDescriptor(list, 0x00, c.blockLength);
  EXPECT_EQ(list[12], 0x05);
  EXPECT_EQ(list[13], 0x32);
  EXPECT_EQ(list[14], 0x11) << "the test write read back";
  EXPECT_EQ(list[15], c.trackMode);
  EXPECT_EQ(list[16], c.blockType);
  EXPECT_EQ(list[17], 0);
  EXPECT_EQ(list[18], 0);
  EXPECT_EQ(list[20], c.sessionFormat);
  EXPECT_EQ(emu::Get16(&list[26]), 150);
}

INSTANTIATE_TEST_SUITE_P(Tracks, Page5BodiesTrack,
                         ::testing::Values(TrackPageCase{"Audio", 4, 15, 1, 2352, 0x00, 0, 0x00},
                                           TrackPageCase{"Mode1", 0, 1, 1, 2048, 0xC4, 8, 0x00},
                                           TrackPageCase{"Mode2", 0, 2, 2, 2048, 0xC4, 10, 0x20}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the test-write state no page goes out: it could turn a simulation
// into a real write.
TEST_F(Page5Bodies, TrackPageWithoutTheConfigurationFails) {
  // Each MODE SENSE(6) is refused, so the sequence ends at the first one: no speed page is asked
  // for and no MODE SELECT follows.
  BodiesRecorder& device = Open({"op 1A check 5/24/00"});
  EXPECT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 100, 0, 1), kStatusFailed);
  EXPECT_EQ(Commands(Take()), (Lines{kRezero, "1A 00 05 00 44 00 in 68 CHECK 5/24/00"}));
}

TEST_F(Page5Bodies, SessionAtOnceLongPageCueSheetFirstPregapThenFlush) {
  BodiesRecorder& device = Open();
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  ASSERT_TRUE(device.EndDAO(layout));
  const auto sent = Take();
  // The 48 bytes of cue sheet are six lines of 8, and the 150 pregap blocks go out ten to a
  // command. The final synchronize comes from EndDAO.
  ASSERT_EQ(Commands(sent),
            (Lines{kSensePage05, kSensePage31, "55 10 00 00 00 00 00 00 40 00 out 64 GOOD",
                   kTrackInfo, "5D 00 00 00 00 00 00 00 30 00 out 48 GOOD",
                   "2A run first -150 blocks 150 commands 15 out GOOD", kSync}));
  const Page05 page = Decode(sent[2].data);
  EXPECT_EQ(page.length, 0x36);
  EXPECT_EQ(page.writeType, 2);
  EXPECT_FALSE(page.testWrite);
  EXPECT_EQ(page.pause, 0);
  // Track 2 has its pregap at 1000 and its start 150 blocks later at 1150; the last line, 0xAA,
  // puts the lead-out at 3150.
  const std::vector<CueLine> want = {
      {0x01, 0x00, 0, 0x01, -150}, {0x01, 0x01, 0, 0x00, -150}, {0x01, 0x01, 1, 0x00, 0},
      {0x01, 0x02, 0, 0x00, 1000}, {0x01, 0x02, 1, 0x00, 1150}, {0x01, 0xAA, 1, 0x01, 3150},
  };
  EXPECT_EQ(DecodeCue(sent[4].data), want);
  for (int32_t lba = -150; lba < 0; ++lba)
    ASSERT_EQ(unit_->ReadBlock(lba), Bytes(kAudioBlock, 0)) << lba;
}

TEST_F(Page5Bodies, RememberedAddressDuringASessionWithoutACommand) {
  BodiesRecorder& device = Open();
  EXPECT_EQ(device.FirstWriteAdress(0, 0, 0, 0), 0);
  EXPECT_EQ(Commands(Take()), Lines{kTrackInfo});
  device.trackCounter = 2;
  device.rememberedAddress = 4321;
  EXPECT_EQ(device.FirstWriteAdress(0, 0, 0, 0), 4321);
  EXPECT_TRUE(Take().empty());
}

// One audio track of two blocks, closed: the close names the last track and
// the unit is asked every 20 seconds until it is ready.
TEST_F(Page5Bodies, TrackWrittenFlushedAndClosed) {
  // 15 seconds is shorter than one polling interval, so exactly two readiness checks are expected:
  // the first is refused with 2/04/01 and the second succeeds.
  BodiesRecorder& device = Open({"op 00 becoming_ready 15000"});
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  EXPECT_EQ(Commands(Take()), (Lines{kSync, "5B 00 02 00 00 01 00 00 00 00 none 0 GOOD",
                                     "00 00 00 00 00 00 none 0 CHECK 2/04/01", kTur}));
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
}

TEST_F(Page5Bodies, UnitNeverReadyAfterTheCloseFailsWithinItsBound) {
  // Ten hours in milliseconds, so that the wait ends by its own limit and not because the unit
  // became ready.
  BodiesRecorder& device = Open({"op 00 becoming_ready 36000000"});
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  const uint64_t before = clock_.NowMs();
  EXPECT_NE(device.Fixation(4, 15, 0, 1), kStatusOk);
  const uint64_t waited = clock_.NowMs() - before;
  EXPECT_GE(waited, uint64_t{kCloseReadyMinutes} * 60 * 1000);
  // The extra minute leaves room for the last polling interval to run past the limit.
  EXPECT_LT(waited, uint64_t{kCloseReadyMinutes + 1} * 60 * 1000);
}

TEST_F(Page5Bodies, FailuresOfFlushAndEndAreReturned) {
  // The fault covers two synchronize commands, one for Flush and one for EndDAO; with a single one
  // EndDAO would meet a working unit.
  BodiesRecorder& device = Open({"op 35 check 3/0C/00 times 2"});
  EXPECT_NE(device.Flush(1, 1, 1, 0, 4, 1), kStatusOk);
  CwLayout layout = TwoTracks();
  EXPECT_FALSE(device.EndDAO(layout));
}

}  // namespace
}  // namespace writer_bench
