#pragma once

// Golden command sequences of model classes: a class made as the factory
// makes it, on an emulated unit of its profile, and the commands the unit
// logged, with the data each sent, taken apart for decoding.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/drivers/device_factory.h"
#include "platform/emu/bytes.h"
#include "platform/emu/profiles.h"
#include "tests/devlib/emulated_writer_bench.h"

namespace writer_bench {

using namespace devlib;

// Two audio tracks of 1000 and 2000 blocks, the second behind a pregap of
// 150, as the adapter lays out a session.
inline CwLayout TwoTracks() {
  CwLayout layout;
  layout.trackCount = 2;
  layout.discType = 1;
  layout.tracks[0] = CwTrackEntry(1, kModeAudio, Msf::OfFrames(0), 1000, 0);
  layout.tracks[1] = CwTrackEntry(2, kModeAudio, Msf::OfFrames(1150), 2000, 150);
  return layout;
}

// Command lines many families send alike, as the unit logs them.
inline constexpr const char* kTur = "00 00 00 00 00 00 none 0 GOOD";
inline constexpr const char* kSync = "35 00 00 00 00 00 00 00 00 00 none 0 GOOD";
inline constexpr const char* kTrackInfo = "52 01 00 00 00 FF 00 00 1C 00 in 28 GOOD";
inline constexpr const char* kDiscInfo = "51 00 00 00 00 00 00 00 22 00 in 34 GOOD";
inline constexpr const char* kRezero = "01 00 00 00 00 00 none 0 GOOD";

using Lines = std::vector<std::string>;

// A logged command: its CDB, direction and length, then the data sent.
struct Sent {
  std::string command;
  Bytes data;
};

inline std::vector<Sent> Parse(const std::vector<std::string>& lines) {
  std::vector<Sent> sent;
  for (const std::string& line : lines) {
    Sent s;
    const size_t data = line.find(" data ");
    s.command = line.substr(0, data);
    if (data != std::string::npos) {
      std::istringstream hex(line.substr(data + 6));
      unsigned byte = 0;
      while (hex >> std::hex >> byte)
        s.data.push_back(static_cast<uint8_t>(byte));
    }
    sent.push_back(std::move(s));
  }
  return sent;
}

// The last command in `sent` whose line begins with `prefix`, or null.
inline const Sent* LastSent(const std::vector<Sent>& sent, std::string_view prefix) {
  const Sent* last = nullptr;
  for (const Sent& s : sent) {
    if (s.command.starts_with(prefix))
      last = &s;
  }
  return last;
}

// Page 05 of a MODE SELECT(10) list, decoded.
struct Page05 {
  uint8_t length, writeType, multiSession, trackMode, blockType, sessionFormat;
  bool testWrite;
  uint16_t pause;
};
inline Page05 Decode(const Bytes& list) {
  EXPECT_GE(list.size(), 24u);
  EXPECT_EQ(list[8] & 0x3F, 0x05);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(list[i], 0) << "mode header byte " << i;
  return {list[9],
          static_cast<uint8_t>(list[10] & 0x0F),
          static_cast<uint8_t>(list[11] >> 6),
          static_cast<uint8_t>(list[11] & 0x0F),
          static_cast<uint8_t>(list[12] & 0x0F),
          list[16],
          (list[10] & 0x10) != 0,
          static_cast<uint16_t>(list[22] << 8 | list[23])};
}

// A cue sheet entry with its time as a block address.
struct CueLine {
  uint8_t ctlAdr, tno, index, form;
  int32_t lba;
  bool operator==(const CueLine&) const = default;
};
inline std::vector<CueLine> DecodeCue(const Bytes& sheet) {
  std::vector<CueLine> lines;
  for (size_t at = 0; at + 8 <= sheet.size(); at += 8) {
    EXPECT_EQ(sheet[at + 4], 0) << "SCMS";
    lines.push_back({sheet[at], sheet[at + 1], sheet[at + 2], sheet[at + 3],
                     emu::MsfToLba({sheet[at + 5], sheet[at + 6], sheet[at + 7]})});
  }
  return lines;
}

// Two blocks of a track-at-once track written while the unit has `fault`:
// the status the class returns and the commands it sends for them.
struct WriteCase {
  const char* className;
  const char* fault;
  uint16_t status;
  Lines expected;
};

class ModelCommandBench : public EmulatedWriterBench {
 protected:
  // The track opened at quad speed on `device` (opened with the case's
  // fault), then its two blocks written.
  void ExpectTwoBlockWrite(ScsiDevice& device, const WriteCase& c) {
    ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
    ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
    unit_->log().Clear();
    EXPECT_EQ(device.Write_1(0, 2, 0, 2352), c.status);
    EXPECT_EQ(Commands(Take()), c.expected);
  }

  // The class's unit, and the class made as the factory makes it.
  ScsiDevice& OpenModel(const char* className, std::initializer_list<const char*> faults = {}) {
    emu::UnitConfig config = emu::DefaultUnit();
    EXPECT_TRUE(emu::ApplyProfile(className, config));
    devlib_test::AddFaults(config, faults);
    AddUnit(config);
    std::unique_ptr<ScsiDevice> device;
    for (const drivers::DeviceClassRow& row : drivers::DeviceClassRows()) {
      if (row.className == className && row.create)
        device = row.create(aspi_);
    }
    EXPECT_TRUE(device) << className << " is not among the factory's classes";
    device->UseMessageFile(ProfileFile(folder_ + "/SCSI.MSG", ".MSG", folder_ + "/x"));
    device->UseSettingsStore(platform::SettingsStore(folder_));
    EXPECT_TRUE(device->OpenDevice(0, 0));
    handle = std::make_unique<drivers::DriverHandle>();
    handle->device = std::move(device);
    handle->transport = std::make_unique<zelk::AspiTransport>(0, 0, 0);
    handle->manager = manager;
    handle->messageSource = source.get();
    handle->descriptor = &drivers::kCwDriver;
    PollWhileSleeping();
    unit_->log().Clear();
    return *handle->device;
  }

  // One track-at-once audio track of two blocks at quad speed, ready to be
  // closed.
  static void WriteOneTrack(ScsiDevice& device, bool testWrite) {
    ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, testWrite), 0), kStatusOk);
    ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
    ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
    ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  }

  // What a disc-at-once of TwoTracks() sent, as `sent` holds it: the last
  // page 05 (of `length` and `pause`, session at once, no test write) and the
  // last cue sheet, whose first pregap is of `firstPregapForm`.
  static void ExpectTwoTracksPageAndCue(const std::vector<Sent>& sent, uint8_t length,
                                        uint16_t pause, uint8_t firstPregapForm) {
    const Sent* select = LastSent(sent, "55");
    const Sent* cue = LastSent(sent, "5D");
    ASSERT_TRUE(select && cue);
    const Page05 page = Decode(select->data);
    EXPECT_EQ(page.length, length);
    EXPECT_EQ(page.writeType, 2);
    EXPECT_FALSE(page.testWrite);
    EXPECT_EQ(page.pause, pause);
    EXPECT_EQ(page.sessionFormat, 0);
    // Index 1 of each track where its audio goes, the second track's pregap
    // before it, the lead-out right after the last block.
    const std::vector<CueLine> want = {
        {0x01, 0x00, 0, 0x01, -150}, {0x01, 0x01, 0, firstPregapForm, -150},
        {0x01, 0x01, 1, 0x00, 0},    {0x01, 0x02, 0, 0x00, 1000},
        {0x01, 0x02, 1, 0x00, 1150}, {0x01, 0xAA, 1, 0x01, 3150},
    };
    EXPECT_EQ(DecodeCue(cue->data), want);
  }

  std::vector<Sent> Take() {
    const auto sent = Parse(Log());
    unit_->log().Clear();
    return sent;
  }

  static std::vector<std::string> Commands(const std::vector<Sent>& sent) {
    std::vector<std::string> commands;
    for (const Sent& s : sent)
      commands.push_back(s.command);
    return commands;
  }

 public:
  static CwConfig Config(uint16_t speed, bool testWrite) {
    CwConfig config;
    config.speed = speed;
    config.testWrite = testWrite ? 1 : 0;
    config.blockSize = 2352;
    return config;
  }
};

// The commands of one family, its classes opened as the family's recorder.
template <class Recorder>
class FamilyCommandBench : public ModelCommandBench {
 protected:
  Recorder& Open(const char* className, std::initializer_list<const char*> faults = {}) {
    return dynamic_cast<Recorder&>(OpenModel(className, faults));
  }
};

}  // namespace writer_bench
