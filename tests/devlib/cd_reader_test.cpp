/*
 * Runs the generic reader against scripted drive answers and checks the commands it sends and what
 * it makes of the replies. Many operations have a fallback: when the drive refuses the first
 * command, a second form is sent, so these tests queue a refusal followed by the answer to the
 * retry. Tables of contents and sectors are built by small helpers and may be cut short, to show
 * that only received bytes are used. Each test opens the reader itself, because the vendor name
 * can change the commands.
 */
#include "engine/devlib/cd_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/devlib/byte_order.h"
#include "tests/devlib/device_test_bench.h"

namespace devlib_test {
namespace {

using devlib::CdReader;
using devlib::kStatusFailed;
using devlib::kStatusOk;

// A format-0 table of contents: {track number, control nibble, start LBA}
// per descriptor, the lead-out (0xAA) included.
struct TocEntry {
  uint8_t track;
  // Bit 2 of the control nibble marks a data track; with it clear the track is audio.
  uint8_t control;
  uint32_t start;
};

// Header of 4 bytes, then 8 per descriptor. The length field leaves out its own 2 bytes, so three
// descriptors make 28 bytes and a length of 26. The first and last track are given separately and
// not checked against the entries.
Bytes Toc(const std::vector<TocEntry>& entries, uint8_t first, uint8_t last) {
  Bytes toc(4 + 8 * entries.size(), 0);
  devlib::PutBE16(toc.data(), static_cast<uint32_t>(toc.size() - 2));
  toc[2] = first;
  toc[3] = last;
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* d = &toc[4 + 8 * i];
    // The high nibble is the ADR value 1, which must not disturb the control bits below it.
    d[1] = static_cast<uint8_t>(0x10 | entries[i].control);
    d[2] = entries[i].track;
    devlib::PutBE32(&d[4], entries[i].start);
  }
  return toc;
}

class CdReaderTest : public DeviceBench {
 protected:
  void OpenAs(std::string_view vendor) { ASSERT_TRUE(Open(reader_, InquiryData(5, vendor, "X"))); }

  CdReader reader_{manager_};
};

TEST_F(CdReaderTest, CommandBlocksOfTheSimpleOperations) {
  OpenAs("NOBODY");
  // One answer for each of the seven commands below.
  for (int i = 0; i < 7; ++i) {
    fake_.Push(ScsiAnswer::Ok());
  }
  EXPECT_TRUE(reader_.AllowMediumRemoval(true));
  // Byte 4 of the command is the prevent flag, so allowing removal sends 0 and forbidding it sends
  // 1.
  EXPECT_TRUE(reader_.AllowMediumRemoval(false));
  EXPECT_EQ(reader_.Eject(), kStatusOk);
  EXPECT_EQ(reader_.Load(), kStatusOk);
  // This reader counts 177 kB/s per factor: 4 * 177 = 708 = 0x02C4, for reading and writing alike.
  // 99 * 177 = 17523 would still fit the field, yet FFFF is sent, so this is a limit on the factor
  // and not an overflow.
  EXPECT_TRUE(reader_.SetSpeed(4));
  EXPECT_TRUE(reader_.SetSpeed(99));
  EXPECT_EQ(reader_.ReadSectors(0x12345, 3, 2048), kStatusOk);
  EXPECT_EQ(fake_.Cdbs(), (std::vector<Bytes>{
                              Hex("1E 00 00 00 00 00"),
                              Hex("1E 00 00 00 01 00"),
                              Hex("1B 00 00 00 02 00"),
                              Hex("1B 00 00 00 03 00"),
                              Hex("BB 00 02 C4 02 C4 00 00 00 00 00 00"),
                              Hex("BB 00 FF FF FF FF 00 00 00 00 00 00"),
                              Hex("28 00 00 01 23 45 00 00 03 00"),
                          }));
  EXPECT_EQ(fake_.commands().back().length, 3u * 2048);
}

TEST_F(CdReaderTest, ReadSectorsTakesARecoveredErrorAsData) {
  OpenAs("NOBODY");
  // Only the low four bits are the sense key, so the flag bits above must be masked off before
  // comparing with 1.
  fake_.Push(ScsiAnswer::Check(0x21, 0x17, 0x01));  // key 1 with the ILI bit
  EXPECT_EQ(reader_.ReadSectors(16, 1, 2048), kStatusOk);
  EXPECT_EQ(reader_.GetStatus(), kStatusOk);
  fake_.Push(ScsiAnswer::Check(0x03, 0x11, 0x00));
  EXPECT_EQ(reader_.ReadSectors(16, 1, 2048), kStatusFailed);
}

// The first MODE SELECT asks for the block length alone; a refusal brings a
// second one with the density code the unit's family expects.
TEST_F(CdReaderTest, SetBlockSizeRetriesWithADensityCode) {
  struct Case {
    const char* vendor;
    uint16_t size;
    uint8_t density;
  };
  const Case cases[] = {
      {"NOBODY", 2048, 0x01},  {"TOSHIBA", 2048, 0x83}, {"NOBODY", 2336, 0xC1},
      {"TOSHIBA", 2336, 0x83}, {"NOBODY", 2324, 0x82},  {"NOBODY", 2352, 0x04},
      {"TOSHIBA", 2352, 0x82}, {"NOBODY", 512, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vendor) + " " + std::to_string(c.size));
    // A new reader for each case, since the vendor is learned from the inquiry data on opening.
    // The count of two commands below relies on the log being empty after Open.
    CdReader reader(manager_);
    ASSERT_TRUE(Open(reader, InquiryData(5, c.vendor, "X")));
    fake_.Push(ScsiAnswer::Check(5, 0x26));
    fake_.Push(ScsiAnswer::Ok());
    EXPECT_TRUE(reader.SetBlockSize(c.size));
    ASSERT_EQ(fake_.commands().size(), 2u);
    // A 4-byte header announcing 8 bytes of block descriptor. The block length takes the last
    // three bytes, so 2048 ends the list with 00 08 00.
    Bytes first = Hex("00 00 00 08 00 00 00 00 00 00 00 00");
    devlib::PutBE24(&first[9], c.size);
    Bytes second = first;
    // Byte 4 is the density code, the first byte of the descriptor; the rest of the retry must be
    // identical.
    second[4] = c.density;
    EXPECT_EQ(fake_.commands()[0].cdb, Hex("15 10 00 00 0C 00"));
    EXPECT_EQ(fake_.commands()[0].dataOut, first);
    EXPECT_EQ(fake_.commands()[1].cdb, Hex("15 10 00 00 0C 00"));
    EXPECT_EQ(fake_.commands()[1].dataOut, second);
  }
}

TEST_F(CdReaderTest, SessionCountFromTheSessionAnswer) {
  OpenAs("NOBODY");
  struct Case {
    const char* name;
    ScsiAnswer answer;
    uint8_t count;
  };
  // Byte 3 is the last session and byte 6 its first track. Last session 2 with track 5 counts as
  // 2, but with track 0 it drops to 1. When byte 3 is 0, the value in byte 2 is taken, here 3.
  const Case cases[] = {
      {"two sessions", ScsiAnswer::Ok(Hex("00 0A 01 02 00 14 05 00 00 00 40 00")), 2},
      {"last session without a track", ScsiAnswer::Ok(Hex("00 0A 01 02 00 14 00 00")), 1},
      {"last session 0", ScsiAnswer::Ok(Hex("00 0A 03 00 00 14 01 00")), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.Push(c.answer);
    EXPECT_EQ(reader_.GetSessionCount(), c.count);
  }
  fake_.ClearLog();
  fake_.Push(ScsiAnswer::Check(5, 0x24));
  // After the refusal an ordinary table of contents is read and the disc counts as one session.
  // The requested 0x031C = 796 bytes are 4 + 99 * 8, room for 99 descriptors.
  fake_.Push(ScsiAnswer::Ok(Toc({{1, 0, 0}, {0xAA, 0, 9000}}, 1, 1)));
  EXPECT_EQ(reader_.GetSessionCount(), 1);
  EXPECT_EQ(fake_.Cdbs(), (std::vector<Bytes>{Hex("43 00 00 00 00 00 00 00 FF 40"),
                                              Hex("43 00 00 00 00 00 00 03 1C 00")}));
}

TEST_F(CdReaderTest, LastSessionStartFallsBackToTheSessionBits) {
  OpenAs("NOBODY");
  // The first request puts the format in byte 2; once refused, it goes into the top bits of byte
  // 9, and two such requests follow. Track and address come from the second of them, 7 and 0x4000,
  // not 5 and 0x3000.
  fake_.Push(ScsiAnswer::Check(5, 0x24));
  fake_.Push(ScsiAnswer::Ok(Hex("00 0A 01 02 00 14 05 00 00 00 30 00")));
  fake_.Push(ScsiAnswer::Ok(Hex("00 0A 01 02 00 14 07 00 00 00 40 00")));
  uint32_t lba = 99;
  EXPECT_EQ(reader_.GetLastSessionStart(lba), 7);
  EXPECT_EQ(lba, 0x4000u);
  EXPECT_EQ(fake_.Cdbs(), (std::vector<Bytes>{Hex("43 00 01 00 00 00 00 00 0C 00"),
                                              Hex("43 00 00 00 00 00 00 00 0C 40"),
                                              Hex("43 00 00 00 00 00 01 00 0C 40")}));

  fake_.Push(ScsiAnswer::Check(5, 0x24));
  fake_.Push(ScsiAnswer::Check(5, 0x24));
  // With both forms refused the track is 0 and the address is cleared, so the value left from the
  // call above does not survive.
  EXPECT_EQ(reader_.GetLastSessionStart(lba), 0);
  EXPECT_EQ(lba, 0u);
}

TEST_F(CdReaderTest, TrackInfoStaysInsideWhatTheDriveSent) {
  OpenAs("NOBODY");
  const Bytes toc = Toc({{1, 0, 0}, {2, 4, 20000}, {0xAA, 0, 30000}}, 1, 2);
  uint32_t start = 0, length = 0;
  // Both flags start with values the call has to change, 9 to 0 and 0 to 1.
  uint8_t audio = 9, data = 0;
  fake_.Push(ScsiAnswer::Ok(toc));
  ASSERT_TRUE(reader_.GetTrackInfo(2, start, length, audio, data));
  EXPECT_EQ(start, 20000u);
  // The length is the next descriptor's start less the track's own: 30000 - 20000. For the last
  // track the next one is the lead-out.
  EXPECT_EQ(length, 10000u);
  EXPECT_EQ(audio, 0);
  EXPECT_EQ(data, 1);

  data = 0;
  fake_.Push(ScsiAnswer::Ok(toc));
  ASSERT_TRUE(reader_.GetTrackInfo(1, start, length, audio, data));
  EXPECT_EQ(length, 20000u);
  EXPECT_EQ(audio, 1);
  EXPECT_EQ(data, 0);

  // A table that claims more descriptors than arrived: the missing ones read
  // as absent, never as leftovers of an earlier answer.
  Bytes cut = toc;
  // The header claims 0x0300 bytes but only 20 arrive. Track 2 itself is there, yet without the
  // lead-out its length can't be worked out, so the call fails.
  devlib::PutBE16(cut.data(), 0x0300);
  cut.resize(4 + 8 * 2);
  fake_.Push(ScsiAnswer::Ok(cut));
  EXPECT_FALSE(reader_.GetTrackInfo(2, start, length, audio, data));
  fake_.Push(ScsiAnswer::Ok(Hex("00 04 01 01")));
  EXPECT_FALSE(reader_.GetTrackInfo(1, start, length, audio, data));
  // The table is complete again; this time the track number simply isn't in it.
  fake_.Push(ScsiAnswer::Ok(toc));
  EXPECT_FALSE(reader_.GetTrackInfo(7, start, length, audio, data));
}

// Fills in the descriptor type at byte 0, the system identifier at 8 and the volume identifier at
// 40. The identifiers are not length-checked; each field is 32 bytes long.
Bytes Sector(uint8_t type, std::string_view systemId, std::string_view volumeId) {
  Bytes sector(2048, 0);
  sector[0] = type;
  std::memcpy(&sector[8], systemId.data(), systemId.size());
  std::memcpy(&sector[40], volumeId.data(), volumeId.size());
  return sector;
}

TEST_F(CdReaderTest, VolumeLabelFromTheFirstDescriptor) {
  OpenAs("NOBODY");
  fake_.Push(ScsiAnswer::Ok());                   // block size 2048
  fake_.Push(ScsiAnswer::Ok(Sector(0, "", "")));  // boot record
  fake_.Push(ScsiAnswer::Ok(Sector(1, "CD-RTOS CD-BRIDGE", "HOLIDAY_PICTURES_2024_VOLUME_ONE")));
  uint8_t bridge = 0;
  char label[64];
  // Filled with x so that the string can only end where the method writes its terminator.
  std::memset(label, 'x', sizeof label);
  // A size of 8 leaves room for 7 characters and the terminator.
  ASSERT_TRUE(reader_.ReadVolumeLabel(100, bridge, label, 8));
  EXPECT_STREQ(label, "HOLIDAY");
  EXPECT_EQ(bridge, 1);
  // Command 0 is the MODE SELECT. The search starts at sector 16 of the session, 100 + 16 = 116 =
  // 0x74, and goes on to the next sector because type 0 is not the volume descriptor.
  EXPECT_EQ(fake_.commands()[1].cdb, Hex("28 00 00 00 00 74 00 00 01 00"));
  EXPECT_EQ(fake_.commands()[2].cdb, Hex("28 00 00 00 00 75 00 00 01 00"));

  fake_.Push(ScsiAnswer::Ok());
  fake_.Push(ScsiAnswer::Ok(Sector(1, "", "HOLIDAY_PICTURES_2024_VOLUME_ONE")));
  ASSERT_TRUE(reader_.ReadVolumeLabel(0, bridge, label, sizeof label));
  EXPECT_STREQ(label, "HOLIDAY_PICTURES_2024_VOLUME_ON");  // 31 characters at most
}

TEST_F(CdReaderTest, VolumeLabelGivesUpAfterFortySectors) {
  OpenAs("NOBODY");
  fake_.Standing(0x15, ScsiAnswer::Ok());
  // Each read returns a boot record, so the search never finds a volume descriptor and only its
  // own limit ends it.
  fake_.Standing(0x28, ScsiAnswer::Ok(Sector(0, "", "")));
  uint8_t bridge = 0;
  char label[32];
  EXPECT_FALSE(reader_.ReadVolumeLabel(0, bridge, label, sizeof label));
  EXPECT_EQ(fake_.commands().size(), 41u);  // MODE SELECT and 40 reads
}

TEST_F(CdReaderTest, DiscLayoutOfAMixedDisc) {
  OpenAs("NOBODY");
  const Bytes toc = Toc({{1, 4, 0}, {2, 0, 30000}, {3, 0, 40000}, {0xAA, 0, 50000}}, 1, 3);
  fake_.Push(ScsiAnswer::Ok(Hex("00 0A 01 01 00 14 01 00 00 00 00 00")));
  // The pushed session answer is used up first; later reads with the same opcode all get this
  // table.
  fake_.Standing(0x43, ScsiAnswer::Ok(toc));
  std::vector<int> percents;
  devlib::CwLayout layout;
  ASSERT_TRUE(layout.tracks.size() > 3);
  ASSERT_TRUE(reader_.ReadDiscLayout(layout, [&](int p) { percents.push_back(p); }));
  EXPECT_EQ(layout.trackCount, 3);
  EXPECT_EQ(layout.sessionCount, 1);
  EXPECT_EQ(layout.discType, 1);
  // One report per track, 1/3 and 2/3 rounded down, then a closing 100.
  EXPECT_EQ(percents, (std::vector<int>{33, 66, 100, 100}));
  const devlib::CwTrackEntry& first = layout.Track(0);
  EXPECT_EQ(first.mode, devlib::kModeData1);
  EXPECT_EQ(first.start.ToFrames(), 0);
  // 150 frames are two seconds at 75 frames per second; the first track gets this gap too.
  EXPECT_EQ(first.pregap.ToFrames(), 150);
  EXPECT_EQ(first.length.ToFrames(), 30000);
  // An audio track after a data track has the two-second gap; the next audio
  // track none.
  EXPECT_EQ(layout.Track(1).mode, devlib::kModeAudio);
  EXPECT_EQ(layout.Track(1).pregap.ToFrames(), 150);
  EXPECT_EQ(layout.Track(1).start.ToFrames(), 30000);
  EXPECT_EQ(layout.Track(2).pregap.ToFrames(), 0);
  // Names count from 1 while Track counts from 0.
  EXPECT_EQ(std::string(layout.Track(2).name.data()), "Track03");
}

TEST_F(CdReaderTest, DiscLayoutNeverOutgrowsTheLayout) {
  OpenAs("NOBODY");
  std::vector<TocEntry> entries;
  for (int t = 1; t <= 120; ++t) {
    entries.push_back({static_cast<uint8_t>(t), 0, static_cast<uint32_t>(t * 1000)});
  }
  entries.push_back({0xAA, 0, 200000});
  fake_.Push(ScsiAnswer::Ok(Hex("00 0A 01 01 00 14 01 00 00 00 00 00")));
  // 120 tracks and the lead-out take 4 + 121 * 8 = 972 bytes, more than the read asks for, so the
  // tail including the lead-out is cut off.
  fake_.Standing(0x43, ScsiAnswer::Ok(Toc(entries, 1, 120)));
  devlib::CwLayout layout;
  EXPECT_FALSE(reader_.ReadDiscLayout(layout, {}));  // 796 bytes hold 99 descriptors
  // Even when the call fails, the count left behind must be usable as a bound for the track array.
  EXPECT_LE(layout.trackCount, devlib::kMaxTracks);
}

TEST_F(CdReaderTest, OwnCddaReadIsUnsupportedUntilAnOpcodeIsSet) {
  OpenAs("NOBODY");
  // Refused before anything is sent: the error text is set by the reader itself and the command
  // log stays empty.
  EXPECT_EQ(reader_.ReadCDDA(0, 1, 0), kStatusFailed);
  EXPECT_EQ(reader_.GetErrorText(), "Read CDDA not supported");
  EXPECT_TRUE(fake_.commands().empty());
  // A leading 0 ends the speed list, so this one is empty.
  EXPECT_EQ(reader_.GetWriteSpeeds()[0], 0);
  EXPECT_EQ(reader_.GetFreeBlocks(), 0u);
  EXPECT_EQ(reader_.GetCapacity(), 330000u);
  EXPECT_FALSE(reader_.CanWrite());
}

}  // namespace
}  // namespace devlib_test
