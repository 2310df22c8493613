// The generic ATAPI recorder against the emulated MMC unit: what the driver
// adapter asks of it for a track-at-once audio disc, and what the unit's
// faults turn into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/devlib/models/dev_atapi_recorder.h"
#include "platform/emu/host.h"
#include "tests/devlib/atapi_test_support.h"
#include "tests/devlib/emulated_bus_bench.h"
#include "tests/devlib/emulated_unit_faults.h"

namespace devlib_test {
namespace {

using devlib::CwConfig;
using devlib::Dev_ATAPIRecorder;
using devlib::kStatusFailed;
using devlib::kStatusOk;

constexpr uint16_t kAudioBlock = 2352;
// One command carries 23 * 2352 = 54,096 bytes. A track of 300 blocks takes 13 full commands and
// one of a single block.
constexpr int32_t kBlocksPerCommand = 23;

// Audio in which every 32-bit word tells track, block and word apart.
Bytes AudioBlock(int track, int32_t block) {
  Bytes data(kAudioBlock);
  for (uint32_t word = 0; word < kAudioBlock / 4; ++word) {
    // The word index stays below 588 and fits in the low 10 bits; the block number starts at bit
    // 10 and the track at bit 28. Track 1, block 2, word 3 gives 0x10000803, so a swapped or
    // shifted block shows up in a comparison.
    const uint32_t value =
        (static_cast<uint32_t>(track) << 28) ^ (static_cast<uint32_t>(block) << 10) ^ word;
    std::memcpy(&data[word * 4], &value, 4);
  }
  return data;
}

// Each fault is one rule for the emulated unit, such as "op 35 #1 long_write": the command's
// opcode in hex, optionally which occurrence of it is meant, and what the unit does then.
emu::UnitConfig UnitWith(std::initializer_list<const char*> faults = {}) {
  emu::UnitConfig config = emu::DefaultUnit();
  config.vendor = "NOBODY";
  config.product = "CD-RW 8X";
  config.writeSpeeds = {1, 2, 4, 8};
  devlib_test::AddFaults(config, faults);
  return config;
}

// Puts a recorder on the bench's emulated unit. A test calls Start once, then the helpers in the
// order the adapter works: speed and simulation, track preparation, block runs. Flush and Fixation
// are left to the tests, since their arguments and expected results differ.
class AtapiRecorderOnEmulator : public EmulatedBusBench {
 protected:
  // The recorder goes first, while the bench whose aspi_ it was given still exists.
  ~AtapiRecorderOnEmulator() override { recorder_.reset(); }

  // `config` must be complete here, faults and medium included, because the unit is added from it
  // before the device is opened.
  void Start(emu::UnitConfig config) {
    AddUnit(config);
    recorder_ = std::make_unique<Dev_ATAPIRecorder>(aspi_);
    // Messages and settings are both pointed into the test's own folder before the device opens,
    // so no test depends on files elsewhere.
    recorder_->UseMessageFile(devlib::ProfileFile(folder_ + "/SCSI.MSG", ".MSG", folder_ + "/x"));
    recorder_->UseSettingsStore(platform::SettingsStore(folder_));
    ASSERT_TRUE(recorder_->OpenDevice(0, 0));
  }

  // Speed and simulation, as the adapter sets them before the first track.
  void SetSpeedAndSimulation(uint16_t factor, bool test) {
    ASSERT_TRUE(recorder_->SetSpeed(factor));
    // The configuration is read, changed in one field and written back, so the speed set just
    // before is carried along.
    CwConfig config;
    ASSERT_EQ(recorder_->GetConfig(0, config), kStatusOk);
    config.testWrite = test ? 1 : 0;
    ASSERT_EQ(recorder_->SetConfig(config, 0), kStatusOk);
  }

  // Prepares one audio track through the configuration and the write
  // parameters page; returns where its blocks go.
  int32_t PrepareAudioTrack(int track, int32_t blocks, bool last) {
    CwConfig config;
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
    // returns void. Callers therefore check the returned address themselves.
    EXPECT_EQ(recorder_->GetConfig(0, config), kStatusOk);
    config.blockSize = kAudioBlock;
    config.mediumFlags[devlib::kMediumAudioFlag] = 1;
    config.trackMode = 15;
    config.trackBytes[devlib::kTrackNumberByte] = static_cast<uint8_t>(track);
    EXPECT_EQ(recorder_->SetConfig(config, 0), kStatusOk);
    // The address is asked for only after the configuration is set, and WriteTrack then gets the
    // same address and length.
    const int32_t address = recorder_->FirstWriteAdress(4, 15, static_cast<uint32_t>(blocks), 0);
    EXPECT_EQ(recorder_->WriteTrack(4, 15, static_cast<uint8_t>(track), 0, 0,
                                    static_cast<uint32_t>(blocks), address, last ? 1 : 0),
              kStatusOk);
    return address;
  }

  // One run of blocks started asynchronously and polled to its end; the
  // poll's last answer (0 done, -1 failed).
  int16_t WriteRun(int track, int32_t address, int32_t first, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      // The pattern counts blocks from the start of the track, while the command below takes a
      // disc address, `address + first`. ExpectTrackOnDisc relies on the same numbering.
      const Bytes block = AudioBlock(track, first + i);
      std::memcpy(recorder_->TransferBuffer() + i * kAudioBlock, block.data(), kAudioBlock);
    }
    // Makes the next command asynchronous, so it must come right before Write_1. The outcome is
    // then read from PollCommand, not from Write_1's return value.
    recorder_->SetAsyncNext();
    recorder_->Write_1(static_cast<uint32_t>(address + first), static_cast<uint32_t>(count), 1,
                       kAudioBlock);
    // The bound turns a write that never ends into a test failure instead of a hang. A state of 1
    // means still pending.
    for (int polls = 0; polls < 1000; ++polls) {
      const int16_t state = recorder_->PollCommand();
      if (state != 1) {
        return state;
      }
      host_.Poll();  // the layer's own progress between two polls
    }
    ADD_FAILURE() << "write still pending after 1000 polls";
    return -1;
  }

  // The blocks of one track in runs; the first poll that fails ends it.
  int16_t WriteAudioBlocks(int track, int32_t address, int32_t blocks) {
    // 60 blocks go out as runs of 23, 23 and 14, starting at blocks 0, 23 and 46.
    for (int32_t first = 0; first < blocks; first += kBlocksPerCommand) {
      const int16_t state =
          WriteRun(track, address, first, std::min(kBlocksPerCommand, blocks - first));
      if (state != 0) {
        return state;
      }
    }
    return 0;
  }

  // Checks each block twice: as the unit reads it back and as it lies in the image file. A fault
  // in either path is then told apart by the message.
  void ExpectTrackOnDisc(int track, int32_t address, int32_t blocks) {
    SCOPED_TRACE("track " + std::to_string(track));
    const emu::Track* written = unit_->medium().track(track);
    // Fatal, because `written` is dereferenced next.
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->start, address);
    // The unit's track is longer than the audio sent, by the run-out blocks it adds at the end.
    EXPECT_EQ(written->length, blocks + emu::kRunOutBlocks);
    std::ifstream bin(folder_ + "/disc.bin", std::ios::binary);
    for (int32_t b = 0; b < blocks; ++b) {
      const Bytes sent = AudioBlock(track, b);
      ASSERT_EQ(unit_->ReadBlock(address + b), sent) << "block " << b;
      Bytes stored(kAudioBlock);
      // The image begins with the 150 blocks before address 0, so address 0 lies at byte 150 *
      // 2352 = 352,800. A short read leaves zeros in `stored`, which cannot match the pattern.
      bin.seekg(static_cast<std::streamoff>(address + b + 150) * kAudioBlock);
      bin.read(reinterpret_cast<char*>(stored.data()), kAudioBlock);
      ASSERT_EQ(stored, sent) << "image block " << b;
    }
  }

  // The whole line must match: command bytes, data direction, length and status. A command that
  // was sent but failed is not found.
  bool LogHas(const std::string& line) const {
    const auto& lines = unit_->log().lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::unique_ptr<Dev_ATAPIRecorder> recorder_;
};

TEST_F(AtapiRecorderOnEmulator, SpeedsConfigurationAndTray) {
  Start(UnitWith());
  EXPECT_EQ(ListOf(recorder_->GetWriteSpeeds()), (std::vector<int32_t>{1, 2, 4, 8}));
  EXPECT_EQ(recorder_->GetMaxReadSpeed(), 8);
  ASSERT_TRUE(recorder_->SetSpeed(4));
  // Single speed counts as 176 kB/s here, so 4 gives 704.
  EXPECT_EQ(unit_->pages().writeKbps(), 4 * 176);
  CwConfig config;
  ASSERT_EQ(recorder_->GetConfig(0, config), kStatusOk);
  EXPECT_EQ(config.speed, devlib::kSpeedQuad);
  EXPECT_EQ(config.testWrite, 0);
  // From here the way is reversed: the configuration is written, checked in the unit's page 05,
  // then read back through GetConfig.
  config.testWrite = 1;
  config.speed = 8;
  ASSERT_EQ(recorder_->SetConfig(config, 0), kStatusOk);
  EXPECT_TRUE(unit_->pages().testWrite());
  EXPECT_EQ(unit_->pages().writeType(), 1);
  ASSERT_EQ(recorder_->GetConfig(0, config), kStatusOk);
  EXPECT_EQ(config.speed, 8);
  EXPECT_EQ(config.testWrite, 1);

  EXPECT_TRUE(recorder_->CanLoadTray());
  EXPECT_EQ(recorder_->Eject(), kStatusOk);
  EXPECT_TRUE(unit_->trayOpen());
  EXPECT_EQ(recorder_->Load(), kStatusOk);
  EXPECT_FALSE(unit_->trayOpen());
  // START STOP UNIT with 02 in byte 4, which sets the eject bit and leaves the start bit clear.
  EXPECT_TRUE(LogHas("1B 00 00 00 02 00 00 00 00 00 00 00 none 0 GOOD"));
}

TEST_F(AtapiRecorderOnEmulator, AUnitWithoutLoadingTrayIsToldApart) {
  emu::UnitConfig config = UnitWith();
  // Must be changed before Start hands the configuration to the bench.
  config.loadsTray = false;
  Start(config);
  EXPECT_FALSE(recorder_->CanLoadTray());
}

TEST_F(AtapiRecorderOnEmulator, TrackAtOnceAudioLandsBlockForBlock) {
  Start(UnitWith());
  const uint32_t freeBefore = recorder_->GetFreeBlocks();
  // Holds because the disc is still blank; the comparison after the fixation builds on this value.
  EXPECT_EQ(freeBefore, static_cast<uint32_t>(unit_->medium().capacity));
  SetSpeedAndSimulation(4, false);
  // The lengths cover different last runs: 300 leaves 1 block, 151 leaves 13, and 460 is exactly
  // 20 full runs.
  const int32_t lengths[] = {300, 151, 460};
  int32_t addresses[3] = {};
  for (int track = 1; track <= 3; ++track) {
    const bool last = track == 3;
    addresses[track - 1] = PrepareAudioTrack(track, lengths[track - 1], last);
    ASSERT_GE(addresses[track - 1], 0);
    // Page 05 as the unit took it: track-at-once audio, raw 2352-byte blocks,
    // CD-DA session, another session allowed, the laser on.
    const emu::ModePages& pages = unit_->pages();
    EXPECT_EQ(pages.writeType(), 1);
    EXPECT_EQ(pages.dataBlockType(), 0);
    EXPECT_EQ(pages.trackMode(), 0);
    EXPECT_EQ(pages.multiSession(), 3);
    EXPECT_EQ(pages.sessionFormat(), 0);
    EXPECT_FALSE(pages.testWrite());
    ASSERT_EQ(WriteAudioBlocks(track, addresses[track - 1], lengths[track - 1]), 0)
        << recorder_->GetErrorText();
    // The address given is the first one after the audio, for track 1 that is 0 + 300. Only the
    // third track passes the last-track flag.
    ASSERT_EQ(recorder_->Flush(1, 1, static_cast<uint8_t>(track),
                               static_cast<uint32_t>(addresses[track - 1] + lengths[track - 1]), 4,
                               last ? 1 : 0),
              kStatusOk);
  }
  const uint64_t before = clock_.NowMs();
  ASSERT_EQ(recorder_->Fixation(4, 15, 0, 3), kStatusOk) << recorder_->GetErrorText();
  // Closing takes at least two minutes on the bench's clock, so Fixation must have waited rather
  // than returned at once.
  EXPECT_GE(clock_.NowMs() - before, 120000u);
  // CLOSE TRACK/SESSION with function 2, the session, and 3 in the track field, from the last
  // argument of Fixation.
  EXPECT_TRUE(LogHas("5B 00 02 00 00 03 00 00 00 00 none 0 GOOD"));

  ASSERT_EQ(unit_->medium().tracks.size(), 3u);
  EXPECT_EQ(addresses[0], 0);
  // Checked only now, so that a later track or the close overwriting an earlier track would be
  // noticed.
  for (int track = 1; track <= 3; ++track) {
    ExpectTrackOnDisc(track, addresses[track - 1], lengths[track - 1]);
  }
  // Track-at-once leaves the disc open for another session.
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Appendable);
  const uint32_t freeAfter = recorder_->GetFreeBlocks();
  // The open disc still has room, but less than before.
  EXPECT_GT(freeAfter, 0u);
  EXPECT_LT(freeAfter, freeBefore);
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/disc.cue"));
}

// A unit that puts a block descriptor in front of its pages in MODE SENSE(10)
// answers, as SCSI units do unless asked not to, still has its pages found.
TEST_F(AtapiRecorderOnEmulator, PagesBehindABlockDescriptorAreFound) {
  emu::UnitConfig config = UnitWith();
  config.blockDescriptors = true;
  Start(config);
  // The same answer as from a unit without descriptors; the lines below repeat this for changing
  // and writing pages.
  EXPECT_EQ(ListOf(recorder_->GetWriteSpeeds()), (std::vector<int32_t>{1, 2, 4, 8}));
  SetSpeedAndSimulation(4, true);
  EXPECT_TRUE(unit_->pages().testWrite());
  const int32_t address = PrepareAudioTrack(1, 60, true);
  ASSERT_EQ(address, 0);
  EXPECT_EQ(unit_->pages().writeType(), 1);
}

// The reading half on the written disc: sessions from the full table of
// contents, audio through READ CD.
TEST_F(AtapiRecorderOnEmulator, ASecondSessionReadsBackWithItsNumber) {
  Start(UnitWith());
  SetSpeedAndSimulation(4, false);
  int32_t addresses[3] = {};
  const int32_t lengths[] = {100, 80, 120};
  for (int track = 1; track <= 3; ++track) {
    // Tracks 2 and 3 each end a session, so tracks 1 and 2 share the first one and track 3 has the
    // second to itself.
    const bool lastOfSession = track != 1;
    addresses[track - 1] = PrepareAudioTrack(track, lengths[track - 1], lastOfSession);
    ASSERT_GE(addresses[track - 1], 0);
    ASSERT_EQ(WriteAudioBlocks(track, addresses[track - 1], lengths[track - 1]), 0);
    ASSERT_EQ(recorder_->Flush(1, 1, static_cast<uint8_t>(track), 0, 4, lastOfSession ? 1 : 0),
              kStatusOk);
    if (lastOfSession) {
      ASSERT_EQ(recorder_->Fixation(4, 15, 8, track), kStatusOk) << recorder_->GetErrorText();
    }
  }
  EXPECT_EQ(recorder_->GetSessionCount(), 2);
  devlib::CwLayout layout;
  // The track count is filled in before the call. Track() counts from 0, so Track(2) is the disc's
  // track 3.
  layout.trackCount = 3;
  ASSERT_TRUE(recorder_->ReadSessionTable(layout));
  EXPECT_EQ(layout.Track(0).session, 1);
  EXPECT_EQ(layout.Track(1).session, 1);
  EXPECT_EQ(layout.Track(2).session, 2);
  // READ TOC with format 2, the full table of contents, and an allocation length of 0x0190 = 400
  // bytes.
  EXPECT_TRUE(LogHas("43 00 02 00 00 00 00 01 90 00 in 400 GOOD"));

  // Starts 5 blocks into track 3, so buffer block 0 must hold pattern block 5. A wrong start
  // address would therefore show.
  ASSERT_EQ(recorder_->ReadCDDA(static_cast<uint32_t>(addresses[2] + 5), 10, 0), kStatusOk);
  for (int32_t b = 0; b < 10; ++b) {
    const Bytes sent = AudioBlock(3, 5 + b);
    EXPECT_EQ(std::memcmp(recorder_->TransferBuffer() + b * kAudioBlock, sent.data(), kAudioBlock),
              0)
        << b;
  }
}

// Whole 2352-byte sectors of an audio track read back as written: READ CD
// asks for any sector type, as a real unit needs it to hand out CD-DA. Asked
// for as mode 2 form 1, the same sectors are refused as a real unit refuses
// them.
TEST_F(AtapiRecorderOnEmulator, AudioReadsBackAsWholeSectors) {
  Start(UnitWith());
  SetSpeedAndSimulation(4, false);
  const int32_t address = PrepareAudioTrack(1, 60, true);
  // With the track at address 0, disc addresses and pattern block numbers are the same, which the
  // reads below use.
  ASSERT_EQ(address, 0);
  ASSERT_EQ(WriteAudioBlocks(1, address, 60), 0);
  ASSERT_EQ(recorder_->Flush(1, 1, 1, 0, 4, 1), kStatusOk);

  ASSERT_EQ(recorder_->ReadSectors(20, 10, kAudioBlock), kStatusOk) << recorder_->GetErrorText();
  for (int32_t b = 0; b < 10; ++b) {
    const Bytes sent = AudioBlock(1, 20 + b);
    EXPECT_EQ(std::memcmp(recorder_->TransferBuffer() + b * kAudioBlock, sent.data(), kAudioBlock),
              0)
        << b;
  }
  // Start 0x14 = 20, count 0x0A = 10, and 10 * 2352 = 23,520 bytes in. The zero in byte 1 asks for
  // any sector type.
  EXPECT_TRUE(LogHas("BE 00 00 00 00 14 00 00 0A F8 00 00 in 23520 GOOD"));

  // The same read but for byte 1: 0x10 puts 4, mode 2 form 1, into the sector type field.
  const uint8_t asForm1[12] = {0xBE, 0x10, 0, 0, 0, 20, 0, 0, 10, 0xF8, 0, 0};
  EXPECT_EQ(recorder_->ExecCmd(asForm1, 10 * kAudioBlock, devlib::kDataIn), kStatusFailed);
  // Illegal request, and 64/00 is "illegal mode for this track".
  EXPECT_EQ(recorder_->SenseKey(), 5);
  EXPECT_EQ(recorder_->SenseAsc(), 0x64);
  EXPECT_EQ(recorder_->SenseAscq(), 0x00);
}

TEST_F(AtapiRecorderOnEmulator, ATestWriteLeavesTheDiscBlank) {
  Start(UnitWith());
  const uint32_t freeBefore = recorder_->GetFreeBlocks();
  // Simulation is on; the rest is the sequence of a real recording, and each step must succeed
  // just the same.
  SetSpeedAndSimulation(2, true);
  const int32_t address = PrepareAudioTrack(1, 200, true);
  ASSERT_EQ(address, 0);
  ASSERT_EQ(WriteAudioBlocks(1, address, 200), 0) << recorder_->GetErrorText();
  ASSERT_EQ(recorder_->Flush(1, 1, 1, 200, 4, 1), kStatusOk);
  ASSERT_EQ(recorder_->Fixation(4, 15, 0, 1), kStatusOk) << recorder_->GetErrorText();
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Blank);
  EXPECT_TRUE(unit_->medium().tracks.empty());
  EXPECT_EQ(recorder_->GetFreeBlocks(), freeBefore);
  // Zeros, although the pattern sent for block 0 was not zero.
  EXPECT_EQ(unit_->ReadBlock(0), Bytes(kAudioBlock, 0));
}

// A unit attention makes the command go out once more, so the test-write bit
// reaches the unit and the blocks land exactly once.
TEST_F(AtapiRecorderOnEmulator, UnitAttentionIsAnsweredByResending) {
  // 55 is MODE SELECT(10), hit on its first use; AA is WRITE(12), hit on its second, which is the
  // second run of 25 blocks below.
  Start(UnitWith({"op 55 #1 unit_attention 28", "op AA #2 unit_attention 29"}));
  SetSpeedAndSimulation(4, true);
  EXPECT_TRUE(unit_->pages().testWrite());
  // Simulation goes off again, or the blocks written below would not stay on the disc.
  SetSpeedAndSimulation(4, false);
  const int32_t address = PrepareAudioTrack(1, 50, true);
  for (int32_t first = 0; first < 50; first += 25) {
    for (int32_t i = 0; i < 25; ++i) {
      const Bytes block = AudioBlock(1, first + i);
      std::memcpy(recorder_->TransferBuffer() + i * kAudioBlock, block.data(), kAudioBlock);
    }
    // Without SetAsyncNext the write is synchronous, so its return value is already the final
    // result, resending included.
    ASSERT_EQ(recorder_->Write_1(static_cast<uint32_t>(address + first), 25, 1, kAudioBlock),
              kStatusOk);
  }
  ASSERT_EQ(recorder_->Flush(1, 1, 1, 50, 4, 1), kStatusOk);
  ASSERT_EQ(recorder_->Fixation(4, 15, 0, 1), kStatusOk);
  // The length check inside would also catch a run that was written twice.
  ExpectTrackOnDisc(1, address, 50);
}

TEST_F(AtapiRecorderOnEmulator, FixationWaitsForAUnitThatIsBusyForAWhile) {
  // 00 is TEST UNIT READY. The unit first reports that it is becoming ready, and from the eighth
  // query on, four times, that a long write is in progress.
  Start(UnitWith({"op 00 #1 becoming_ready 30000", "op 00 #8 long_write times 4"}));
  SetSpeedAndSimulation(4, false);
  const int32_t address = PrepareAudioTrack(1, 30, true);
  ASSERT_EQ(WriteAudioBlocks(1, address, 30), 0);
  ASSERT_EQ(recorder_->Flush(1, 1, 1, 30, 4, 1), kStatusOk);
  ASSERT_EQ(recorder_->Fixation(4, 15, 0, 1), kStatusOk) << recorder_->GetErrorText();
  // Both log lines carry sense key 2, not ready; 04/01 is becoming ready and 04/08 a long write in
  // progress. They prove that both faults really came up.
  EXPECT_TRUE(LogHas("00 00 00 00 00 00 none 0 CHECK 2/04/01"));
  EXPECT_TRUE(LogHas("00 00 00 00 00 00 none 0 CHECK 2/04/08"));
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Appendable);
}

TEST_F(AtapiRecorderOnEmulator, AUnitThatNeverBecomesReadyFailsTheFixation) {
  // Without an occurrence number the fault is not tied to one query. 3,600,000 ms is an hour, far
  // beyond the ten minutes Fixation waits.
  Start(UnitWith({"op 00 becoming_ready 3600000"}));
  const uint64_t before = clock_.NowMs();
  EXPECT_EQ(recorder_->Fixation(4, 15, 0, 1), kStatusFailed);
  EXPECT_EQ(recorder_->GetErrorText(),
            "Unit not ready after 10 minutes: Not Ready! (support info: 00, 04, 01 )");
  // One minute of margin over the ten, counted on the bench's clock.
  EXPECT_LT(clock_.NowMs() - before, 11u * 60 * 1000);
  // No line may begin with 5B: the close must not be sent to a unit that was never ready.
  for (const std::string& line : unit_->log().lines()) {
    EXPECT_NE(line.rfind("5B", 0), 0u) << line;
  }
}

TEST_F(AtapiRecorderOnEmulator, LongWriteInProgressOnTheFirstFlushIsOutlastedByTheSecond) {
  // 35 is SYNCHRONIZE CACHE. Only its first use is refused, and Flush must still end with success.
  Start(UnitWith({"op 35 #1 long_write"}));
  SetSpeedAndSimulation(4, false);
  const int32_t address = PrepareAudioTrack(1, 40, true);
  ASSERT_EQ(WriteAudioBlocks(1, address, 40), 0);
  EXPECT_EQ(recorder_->Flush(1, 1, 1, 40, 4, 1), kStatusOk);
  ASSERT_EQ(recorder_->Fixation(4, 15, 0, 1), kStatusOk);
  ExpectTrackOnDisc(1, address, 40);
}

TEST_F(AtapiRecorderOnEmulator, WithoutADiscNothingIsFreeOrWritable) {
  emu::UnitConfig config = UnitWith();
  config.medium.kind = emu::MediumKind::None;
  Start(config);
  EXPECT_EQ(recorder_->GetFreeBlocks(), 0u);
  // -1 stands for no address, which is why other tests check that theirs is at least 0.
  EXPECT_EQ(recorder_->FirstWriteAdress(0, 0, 0, 0), -1);
  // The numbers are the opcode (52, READ TRACK INFORMATION), then the sense code 3a/01, no medium
  // with the tray closed.
  EXPECT_EQ(recorder_->GetErrorText(), "Not Ready! (support info: 52, 3a, 01 )");
  CwConfig settings;
  EXPECT_EQ(recorder_->GetConfig(0, settings), kStatusOk);  // the pages need no disc
}

TEST_F(AtapiRecorderOnEmulator, AWriteFailingAfterNBlocksEndsThePollWithTheMediumError) {
  // Four runs cover blocks 0 to 91, so the limit of 100 falls inside the fifth, blocks 92 to 114.
  // WriteAudioBlocks stops there.
  Start(UnitWith({"after 100 write_fail"}));
  SetSpeedAndSimulation(4, false);
  const int32_t address = PrepareAudioTrack(1, 200, true);
  EXPECT_EQ(WriteAudioBlocks(1, address, 200), -1);
  const std::string& text = recorder_->GetErrorText();
  EXPECT_NE(text.find("Medium Error!"), std::string::npos) << text;
  // The opcode aa is WRITE(12), and 0c/09 is a write error from loss of streaming.
  EXPECT_NE(text.find("(Support Info: aa, 0c, 09 )"), std::string::npos) << text;
  // What came before the failure is on the disc.
  for (int32_t b = 0; b < 100; b += 33) {
    EXPECT_EQ(unit_->ReadBlock(address + b), AudioBlock(1, b)) << b;
  }
}

TEST_F(AtapiRecorderOnEmulator, AWriteHeldPendingForSomePollsStillLands) {
  // 60 blocks need three writes, and the second is held back; WriteRun has to keep polling before
  // the third may start.
  Start(UnitWith({"op AA #2 pending 5"}));
  SetSpeedAndSimulation(4, false);
  const int32_t address = PrepareAudioTrack(1, 60, true);
  ASSERT_EQ(WriteAudioBlocks(1, address, 60), 0) << recorder_->GetErrorText();
  ASSERT_EQ(recorder_->Flush(1, 1, 1, 60, 4, 1), kStatusOk);
  ASSERT_EQ(recorder_->Fixation(4, 15, 0, 1), kStatusOk);
  ExpectTrackOnDisc(1, address, 60);
}

// A close that the unit never finishes is given up by the transport after its
// longest wait; the fixation reports it instead of hanging.
TEST_F(AtapiRecorderOnEmulator, ACloseThatNeverCompletesFailsTheFixation) {
  Start(UnitWith({"op 5B pending never"}));
  SetSpeedAndSimulation(4, false);
  const int32_t address = PrepareAudioTrack(1, 30, true);
  ASSERT_EQ(WriteAudioBlocks(1, address, 30), 0);
  ASSERT_EQ(recorder_->Flush(1, 1, 1, 30, 4, 1), kStatusOk);
  // Lets the bench's clock move on by itself while Fixation waits, and is switched on only after
  // the writes so that they run undisturbed.
  clock_.SetAutoAdvance(60000);
  EXPECT_EQ(recorder_->Fixation(4, 15, 0, 1), kStatusFailed);
  clock_.SetAutoAdvance(0);
  EXPECT_NE(recorder_->GetErrorText().find("5b"), std::string::npos) << recorder_->GetErrorText();
  // The abandoned close must not stay queued in the layer.
  EXPECT_EQ(host_.pendingCount(), 0u);
}

// A block write the unit never finishes keeps answering "pending" to the
// polls; closing the device aborts it and leaves nothing behind in the layer.
TEST_F(AtapiRecorderOnEmulator, AWriteThatNeverCompletesIsAbortedWhenTheDeviceCloses) {
  Start(UnitWith({"op AA pending never"}));
  SetSpeedAndSimulation(4, false);
  const int32_t address = PrepareAudioTrack(1, 30, true);
  // The content does not matter here, since no block is checked afterwards.
  std::memset(recorder_->TransferBuffer(), 0, 10 * kAudioBlock);
  recorder_->SetAsyncNext();
  recorder_->Write_1(static_cast<uint32_t>(address), 10, 1, kAudioBlock);
  // Each poll must answer 1, still pending, even as the layer is given time to make progress.
  for (int polls = 0; polls < 20; ++polls) {
    ASSERT_EQ(recorder_->PollCommand(), 1);
    host_.Poll();
  }
  // Shows that the write is really outstanding; otherwise the zero after CloseDevice would prove
  // nothing.
  EXPECT_EQ(host_.pendingCount(), 1u);
  recorder_->CloseDevice();
  EXPECT_EQ(host_.pendingCount(), 0u);
}

}  // namespace
}  // namespace devlib_test
