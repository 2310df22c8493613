// The special ATAPI recorder bases on units of their profiles: the Delta
// disc-at-once pair (cue sheet at the audio's own addresses, post-gap behind
// the last track), the Ricoh MP6200A's track list with lead-in, pregap and
// lead-out written by the host, the Sony CDU928's fixed answers, and the
// "CD-Writer" tray answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/models/atapi_special/atapi_special.h"
#include "engine/devlib/models/cue/cue_classes.h"
#include "tests/devlib/models/model_command_bench.h"

namespace writer_bench {
namespace {

class SpecialCommands : public ModelCommandBench {
 protected:
  void ExpectSilent(int32_t first, int32_t end) {
    const Bytes silence(kAudioBlock, 0);
    for (int32_t lba = first; lba < end; ++lba)
      ASSERT_EQ(unit_->ReadBlock(lba), silence) << "block " << lba;
  }
};

TEST_F(SpecialCommands, DeltaCueSheetAtTheAudiosAddressesAndPostGapBehindIt) {
  ScsiDevice& device = OpenModel("Dev_Delta");
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const auto prepared = Parse(Log());
  unit_->log().Clear();
  std::vector<std::string> commands;
  for (const Sent& s : prepared)
    commands.push_back(s.command);
  EXPECT_EQ(commands, (Lines{"5A 00 05 00 00 00 00 1C 00 00 in 7168 GOOD",
                             "55 10 00 00 00 00 00 00 3C 00 00 00 out 60 GOOD",
                             "5D 00 00 00 00 00 00 00 30 00 out 48 GOOD",
                             // The first track's pregap, 0 blocks: the unit makes it.
                             "AA run first -150 blocks 0 commands 1 out GOOD"}));
  EXPECT_EQ(Decode(prepared[1].data).writeType, 2);
  const std::vector<CueLine> want = {
      {0x01, 0x00, 0, 0x01, -150}, {0x01, 0x01, 0, 0x01, -150}, {0x01, 0x01, 1, 0x00, 0},
      {0x01, 0x02, 0, 0x00, 1000}, {0x01, 0x02, 1, 0x00, 1150}, {0x01, 0xAA, 1, 0x01, 3300},
  };
  EXPECT_EQ(DecodeCue(prepared[2].data), want);

  ASSERT_TRUE(WriteTrackBlocks(1, 0, 3150));
  ASSERT_TRUE(device.EndDAO(layout));
  EXPECT_EQ(Log(), (Lines{"2A run first 0 blocks 3150 commands 117 out GOOD",
                          "AA run first 3150 blocks 150 commands 15 out GOOD",
                          "35 00 00 00 00 00 00 00 00 00 none 0 GOOD"}));
  const emu::Medium& disc = unit_->medium();
  ASSERT_EQ(disc.tracks.size(), 2u);
  EXPECT_EQ(disc.tracks[1].start, 1150);
  EXPECT_EQ(disc.tracks[1].end(), 3300);
  EXPECT_EQ(unit_->ReadBlock(3149), AudioBlock(1, 3149));
  ExpectSilent(3150, 3300);
}

// The MMP3 sends page 05 back with the MODE SENSE header as the unit gave it
// and only the session format changed; the write type is the unit's, so a
// unit already set to session-at-once takes the cue sheet.
TEST_F(SpecialCommands, Mmp3SendsTheUnitsAnswerBackAndTheCueSheet) {
  ScsiDevice& device = OpenModel("Dev_MMP3Ver8RW");
  uint8_t* list = device.TransferBuffer();
  std::fill(list, list + 60, 0);
  list[8] = 0x05;
  list[9] = 0x32;
  list[10] = 0x02;  // session-at-once
  PutBE16(list + 22, 150);
  const uint8_t select[10] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0};
  ASSERT_EQ(device.ExecCmd(select, 60, kDataOut), kStatusOk);
  unit_->log().Clear();
  CwLayout layout = TwoTracks();
  layout.discType = 2;
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const auto sent = Parse(Log());
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[2].command, "5A 00 05 00 00 00 00 1C 00 00 in 7168 GOOD");
  EXPECT_EQ(sent[3].command, "55 10 00 00 00 00 00 00 3C 00 out 60 GOOD");
  EXPECT_EQ(sent[4].command, "5D 00 00 00 00 00 00 00 30 00 out 48 GOOD");
  const Bytes& back = sent[3].data;
  EXPECT_EQ(emu::Get16(back.data()), 0x3Au);  // the unit's mode data length
  EXPECT_EQ(back[8], 0x05);
  EXPECT_EQ(back[10], 0x02);
  EXPECT_EQ(back[16], 0x20);  // CD-ROM XA for a disc of type 2
  EXPECT_EQ(DecodeCue(sent[4].data)[2], (CueLine{0x01, 0x01, 1, 0x00, 0}));
}

TEST_F(SpecialCommands, RicohTrackListLeadInPregapAndLeadOut) {
  ScsiDevice& device = OpenModel("Dev_RicohMP6200A");
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  EXPECT_EQ(dynamic_cast<Dev_RicohMP6200A&>(device).LeadOutBlocks(), 6750);
  const auto prepared = Parse(Log());
  unit_->log().Clear();
  ASSERT_EQ(prepared.size(), 3u);
  EXPECT_EQ(prepared[0].command, "EE 00 00 00 00 00 00 00 04 00 00 00 in 4 GOOD");
  EXPECT_EQ(prepared[1].command, "ED 00 00 00 00 00 11 00 28 00 00 00 out 40 GOOD");
  // A minute of lead-in in runs of ten, then the pregap a block a write.
  EXPECT_EQ(prepared[2].command, "2A run first -4650 blocks 4650 commands 600 out GOOD");
  const Bytes& list = prepared[1].data;
  ASSERT_EQ(list.size(), 40u);
  EXPECT_EQ(list[1], 0x14);
  EXPECT_EQ(list[2], 0x00);
  EXPECT_EQ(emu::Get32(&list[12]), 0u);
  EXPECT_EQ(emu::Get32(&list[16]), 1000u);
  EXPECT_EQ(emu::Get32(&list[20 + 12]), 1150u);
  EXPECT_EQ(emu::Get32(&list[20 + 16]), 3150u);

  ASSERT_TRUE(WriteTrackBlocks(1, 0, 3150));
  ASSERT_TRUE(device.EndDAO(layout));
  EXPECT_EQ(Log(), (Lines{"2A run first 0 blocks 9900 commands 792 out GOOD",
                          "35 00 00 00 00 00 00 00 00 00 none 0 GOOD"}));
  const emu::Medium& disc = unit_->medium();
  ASSERT_EQ(disc.tracks.size(), 2u);
  EXPECT_EQ(disc.tracks[0].start, 0);
  EXPECT_EQ(disc.tracks[1].pregap, 1000);
  EXPECT_EQ(disc.tracks[1].start, 1150);
  EXPECT_EQ(disc.status(), emu::DiscStatus::Complete);
  // The first pregap is silence, not what the lead-in left in the buffer.
  ExpectSilent(-150, 0);
}

TEST_F(SpecialCommands, RicohRefusesARunLongerThanItsCountByte) {
  ScsiDevice& device = OpenModel("Dev_RicohMP6200A");
  EXPECT_EQ(device.Write_1(0, 256, 0, 2352), kStatusFailed);
  EXPECT_TRUE(Log().empty());
}

TEST_F(SpecialCommands, SonyCdu928AnswersItsOwnSpeedsWhateverTheSettingsSay) {
  ScsiDevice& device = OpenModel("Dev_SonyCDU928");
  ASSERT_TRUE(
      platform::SettingsStore(folder_)
          .SetString(
              platform::Hive::kLocalMachine,
              platform::KeyPath("SOFTWARE\\velmoria\\DRIVER1").Child("SONY    CD-R   CDU928E"),
              "WriteSpeed", "12")
          .ok());
  const int32_t* speeds = device.GetWriteSpeeds();
  EXPECT_EQ(speeds[0], 1);
  EXPECT_EQ(speeds[1], 2);
  EXPECT_EQ(speeds[2], 0);
  EXPECT_EQ(device.GetMaxReadSpeed(), 8);
  EXPECT_FALSE(device.CanLoadTray());
  EXPECT_FALSE(device.SupportsDAO());
}

TEST_F(SpecialCommands, TrayOfTheCdWriterUnitsOnly) {
  EXPECT_TRUE(OpenModel("Dev_HP8100").CanLoadTray());
}

TEST_F(SpecialCommands, NoTrayAnswerForOtherProductsOfThoseClasses) {
  EXPECT_FALSE(OpenModel("Dev_Phi_Pca460").CanLoadTray());
}

}  // namespace
}  // namespace writer_bench
