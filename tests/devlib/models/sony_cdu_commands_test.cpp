// Golden command sequences of the Sony CDU classes against units of their
// own profiles, typed from the family's byte lists: the page image read and
// sent back (decoded: header, block descriptor, test-write bit, track number,
// data type, speed code), F5, E1, F0 and F1 of a track-at-once write, the
// CDU948S's own track numbering and its simulated close, the free blocks of
// page 22h, the D8 read and F6. The units check every image and command they
// get, and refuse what their family would refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/devlib/models/sony_cdu/sony_cdu.h"
#include "tests/devlib/models/model_command_bench.h"

namespace writer_bench {
namespace {

const char* const kSense = "1A 00 3F 00 98 00 in 152 GOOD";
const char* const kSelect = "15 10 00 00 98 00 out 152 GOOD";
const char* const kRezeroTen = "01 00 00 00 00 00 00 00 00 00 none 0 GOOD";
const char* const kTurBusy = "00 00 00 00 00 00 none 0 CHECK 2/04/07";

std::string Vendor(uint8_t opcode, uint8_t byte2, uint8_t byte5, uint8_t byte8 = 0) {
  char line[64];
  std::snprintf(line, sizeof line, "%02X 00 %02X 00 00 %02X 00 00 %02X 00 none 0 GOOD", opcode,
                byte2, byte5, byte8);
  return line;
}
std::string F5(uint8_t track) {
  return Vendor(0xF5, 0, track);
}
std::string F0(uint8_t track) {
  return Vendor(0xF0, 0, track);
}
std::string E1Run(int32_t first, int32_t blocks, int commands) {
  return "E1 run first " + std::to_string(first) + " blocks " + std::to_string(blocks) +
         " commands " + std::to_string(commands) + " out GOOD";
}

// The fields of a page image sent with MODE SELECT(6).
struct Image {
  uint8_t header[4];
  bool descriptorClear;
  uint32_t blockLength;
  uint8_t byte75, announced, option99, dataType, option117, speed;
};
Image Decode(const Bytes& image) {
  EXPECT_EQ(image.size(), 152u);
  if (image.size() < 152)
    return {};
  Image d{};
  std::memcpy(d.header, image.data(), 4);
  d.descriptorClear =
      std::all_of(image.begin() + 4, image.begin() + 9, [](uint8_t b) { return b == 0; });
  d.blockLength = emu::Get24(&image[9]);
  d.byte75 = image[75];
  d.announced = image[98];
  d.option99 = image[99];
  d.dataType = image[116];
  d.option117 = image[117];
  d.speed = image[150];
  // Both vendor pages come back as the unit sent them.
  EXPECT_EQ(image[12], 0x20);
  EXPECT_EQ(image[13], 86);
  EXPECT_EQ(image[100], 0x21);
  EXPECT_EQ(image[101], 50);
  return d;
}

// Lines without the page image's MODE SENSE and MODE SELECT.
Lines WithoutImages(const std::vector<Sent>& sent) {
  Lines lines;
  for (const Sent& s : sent) {
    if (s.command != kSense && s.command != kSelect)
      lines.push_back(s.command);
  }
  return lines;
}

class SonyCommands : public ModelCommandBench {
 protected:
  Dev_SonyCDU920& Open(const char* className, std::initializer_list<const char*> faults = {}) {
    return dynamic_cast<Dev_SonyCDU920&>(OpenModel(className, faults));
  }

  // Another object of a class on the same unit, as a second open would make.
  template <class Device>
  std::unique_ptr<Device> Another() {
    auto device = std::make_unique<Device>(aspi_);
    device->UseMessageFile(ProfileFile(folder_ + "/SCSI.MSG", ".MSG", folder_ + "/x"));
    device->UseSettingsStore(platform::SettingsStore(folder_));
    EXPECT_TRUE(device->OpenDevice(0, 0));
    unit_->log().Clear();
    return device;
  }

  // `blocks` audio blocks of track `track` through E1, ten a command.
  static void SendAudio(ScsiDevice& device, int track, int32_t blocks) {
    for (int32_t first = 0; first < blocks; first += 10) {
      const int32_t n = std::min<int32_t>(10, blocks - first);
      for (int32_t i = 0; i < n; ++i)
        std::memcpy(device.TransferBuffer() + i * kAudioBlock, AudioBlock(track, first + i).data(),
                    kAudioBlock);
      ASSERT_EQ(device.Write_1(0, static_cast<uint32_t>(n), 1, kAudioBlock), kStatusOk)
          << device.GetErrorText();
    }
  }

  // A command straight to the unit, with data out when there is some.
  emu::Command Send(std::vector<uint8_t> cdb, Bytes data = {}) {
    cdb_ = std::move(cdb);
    data_ = std::move(data);
    emu::Command c;
    c.cdb = cdb_.data();
    c.cdbLength = static_cast<uint8_t>(cdb_.size());
    c.direction = data_.empty() ? emu::DataDirection::None : emu::DataDirection::Out;
    c.data = data_.data();
    c.length = static_cast<uint32_t>(data_.size());
    unit_->Execute(c);
    return c;
  }
  Bytes SensedImage() {
    Bytes image(152);
    cdb_ = {0x1A, 0x00, 0x3F, 0x00, 0x98, 0x00};
    emu::Command c;
    c.cdb = cdb_.data();
    c.cdbLength = 6;
    c.direction = emu::DataDirection::In;
    c.data = image.data();
    c.length = 152;
    unit_->Execute(c);
    EXPECT_FALSE(c.check);
    image[0] = 0;
    return image;
  }

  std::vector<uint8_t> cdb_;
  Bytes data_;
};

// SetConfig reads the image and sends it back with the speed code, the
// test-write bit (the unit's other bit in byte 75 kept), the track number
// (with the flag) or the data type (without), a clear block descriptor and
// the record's block length; the CDU926 also clears the mode header and has
// a code for six-fold speed.
struct ImageCase {
  const char* className;
  uint16_t speed;
  bool testWrite;
  int flag;
  uint8_t speedByte;
  uint16_t speedBack;
};

class SonySetConfig : public SonyCommands, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(SonySetConfig, SendsTheImageBackWithTheRecordsFields) {
  const ImageCase& c = GetParam();
  Dev_SonyCDU920& device = Open(c.className);
  CwConfig config = Config(c.speed, c.testWrite);
  config.blockSize = 2048;
  config.trackBytes[kTrackNumberByte] = 7;
  config.trackBytes[11] = 0;
  config.trackBytes[12] = 0x10;
  ASSERT_EQ(device.SetConfig(config, c.flag), kStatusOk) << device.GetErrorText();
  const auto sent = Take();
  // A simulation asked for is read back from the unit's image.
  const Lines expected = c.testWrite ? Lines{kSense, kSelect, kSense} : Lines{kSense, kSelect};
  ASSERT_EQ(Commands(sent), expected);
  const Image image = Decode(sent[1].data);
  EXPECT_EQ(image.header[0], 0);
  EXPECT_EQ(image.header[3], 8);
  EXPECT_TRUE(image.descriptorClear);
  EXPECT_EQ(image.blockLength, 2048u);
  EXPECT_EQ(image.byte75, c.testWrite ? 0x03 : 0x01);
  EXPECT_EQ(image.announced, c.flag ? 7 : 0);
  EXPECT_EQ(image.dataType, c.flag ? 0x00 : 0x10);
  EXPECT_EQ(image.option117, 0);
  EXPECT_EQ(image.speed, c.speedByte);

  CwConfig back;
  ASSERT_EQ(device.GetConfig(0, back), kStatusOk);
  EXPECT_EQ(back.testWrite, c.testWrite ? 1 : 0);
  EXPECT_EQ(back.speed, c.speedBack);
  EXPECT_EQ(back.blockSize, 2048);
  EXPECT_EQ(back.pauseSeconds, 2);
}

const ImageCase kImageCases[] = {
    {"Dev_SonyCDU920", kSpeedSingle, false, 0, 0x00, kSpeedSingle},
    {"Dev_SonyCDU920", kSpeedDouble, true, 0, 0x01, kSpeedDouble},
    {"Dev_SonyCDU920", kSpeedQuad, false, 1, 0x03, kSpeedQuad},
    // No code for six-fold speed: the unit's fastest below it.
    {"Dev_SonyCDU920", kSpeedSix, true, 1, 0x03, kSpeedQuad},
    {"Dev_SonyCDU926", kSpeedSix, true, 0, 0xFF, kSpeedSix},
    {"Dev_SonyCDU926", kSpeedDouble, false, 1, 0x01, kSpeedDouble},
    {"Dev_Sony948S", kSpeedQuad, true, 0, 0x03, kSpeedQuad},
    {"Dev_Sony948S", kSpeedSingle, false, 1, 0x00, kSpeedSingle},
};

INSTANTIATE_TEST_SUITE_P(Variants, SonySetConfig, ::testing::ValuesIn(kImageCases),
                         [](const auto& info) {
                           return std::string(info.param.className) + "_" +
                                  std::to_string(info.index);
                         });

// A unit set to six-fold speed reports 0xFF: both classes read it as six,
// the CDU926 writes it back as 0xFF, the CDU920 as quadruple speed.
TEST_F(SonyCommands, SixFoldSpeedCodeReadByBothAndKeptOnlyByTheCdu926) {
  Dev_SonyCDU920& cdu926 = Open("Dev_SonyCDU926");
  ASSERT_EQ(cdu926.SetConfig(Config(kSpeedSix, false), 0), kStatusOk);
  CwConfig read926;
  ASSERT_EQ(cdu926.GetConfig(0, read926), kStatusOk);
  EXPECT_EQ(read926.speed, kSpeedSix);
  unit_->log().Clear();
  ASSERT_EQ(cdu926.SetConfig(read926, 0), kStatusOk);
  EXPECT_EQ(Decode(Take()[1].data).speed, 0xFF);

  auto cdu920 = Another<Dev_SonyCDU920>();
  CwConfig read920;
  ASSERT_EQ(cdu920->GetConfig(0, read920), kStatusOk);
  EXPECT_EQ(read920.speed, kSpeedSix);
  unit_->log().Clear();
  ASSERT_EQ(cdu920->SetConfig(read920, 0), kStatusOk);
  EXPECT_EQ(Decode(Take()[1].data).speed, 0x03);
}

// The speed chosen last goes back with every image, whatever the unit's
// speed byte says meanwhile.
TEST_F(SonyCommands, TheChosenSpeedGoesBackWithEveryImage) {
  Dev_SonyCDU920& device = Open("Dev_SonyCDU926");
  ASSERT_TRUE(device.SetSpeed(2));
  ASSERT_EQ(Decode(Take().back().data).speed, 0x01);
  // Somebody else sets the unit to single speed.
  Bytes image = SensedImage();
  image[150] = 0x00;
  ASSERT_FALSE(Send({0x15, 0x10, 0, 0, 0x98, 0}, image).check);
  unit_->log().Clear();
  ASSERT_EQ(device.WriteTrack(4, 0, 1, 0, 0, 0, 0, 1), kStatusOk) << device.GetErrorText();
  int selects = 0;
  for (const Sent& s : Take()) {
    if (s.command == kSelect) {
      ++selects;
      EXPECT_EQ(Decode(s.data).speed, 0x01);
    }
  }
  EXPECT_EQ(selects, 2);
  EXPECT_EQ(unit_->pages().writeKbps(), 2 * 176);
}

// The image's next writable address and the unit's announced track number
// reach the record; FirstWriteAdress is that address.
TEST_F(SonyCommands, GetConfigReadsTheImagesTrackFields) {
  Dev_SonyCDU920& device = Open("Dev_SonyCDU920");
  ASSERT_EQ(device.WriteTrack(4, 0, 1, 0, 0, 0, 0, 0), kStatusOk);
  ASSERT_NO_FATAL_FAILURE(SendAudio(device, 1, 10));
  ASSERT_EQ(device.Flush(1, 1, 1, 0, 4, 0), kStatusOk);
  CwConfig config;
  ASSERT_EQ(device.GetConfig(0, config), kStatusOk);
  // Ten blocks, two of run-out, the next track's pregap: 162.
  EXPECT_EQ((std::vector<uint8_t>(config.trackBytes + 1, config.trackBytes + 5)),
            (std::vector<uint8_t>{0, 0, 0, 0xA2}));
  EXPECT_EQ(config.trackBytes[kTrackNumberByte], 1);
  EXPECT_EQ(config.trackBytes[10], 1);  // the last track on the disc
  EXPECT_EQ(config.trackBytes[12], 0);  // audio
  EXPECT_EQ(config.blockSize, 2352);
  EXPECT_EQ(config.trackMode, 0);
  EXPECT_EQ(device.FirstWriteAdress(4, 0, 0, 2), 162);
}

// Opening a track: the track number announced (byte 98), then the data type
// and block length of the track (byte 116, the descriptor), then F5; the
// CDU948S rezeroes the unit first.
class SonyWriteTrack : public SonyCommands, public ::testing::WithParamInterface<const char*> {};

TEST_P(SonyWriteTrack, AnnouncesTheTrackSetsItsBlocksAndOpensIt) {
  const std::string name = GetParam();
  Dev_SonyCDU920& device = Open(GetParam());
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.WriteTrack(4, 0, 1, 0, 0, 0, 0, 0), kStatusOk) << device.GetErrorText();
  const auto sent = Take();
  Lines expected{kSense, kSense, kSelect, kSense, kSense, kSelect, F5(1)};
  if (name == "Dev_Sony948S")
    expected.insert(expected.begin(), kRezero);
  ASSERT_EQ(Commands(sent), expected);
  const size_t at = name == "Dev_Sony948S" ? 1 : 0;
  const Image announce = Decode(sent[at + 2].data);
  EXPECT_EQ(announce.announced, 1);
  const Image blocks = Decode(sent[at + 5].data);
  EXPECT_EQ(blocks.dataType, 0);
  EXPECT_EQ(blocks.option117, 0);
  EXPECT_EQ(blocks.blockLength, 2352u);
  ASSERT_EQ(unit_->disc().tracks.size(), 1u);
  EXPECT_EQ(unit_->disc().tracks[0].start, 0);
  EXPECT_EQ(unit_->disc().tracks[0].pregap, -150);
}

INSTANTIATE_TEST_SUITE_P(Classes, SonyWriteTrack,
                         ::testing::Values("Dev_SonyCDU920", "Dev_SonyCDU926", "Dev_Sony948S"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// A data track of mode 1: data type 0x10 with blocks of 2048 bytes, which
// the unit opens as a mode 1 track.
TEST_F(SonyCommands, DataTrackOfModeOne) {
  Dev_SonyCDU920& device = Open("Dev_SonyCDU926");
  ASSERT_EQ(device.WriteTrack(1, 1, 1, 0, 0, 0, 0, 0), kStatusOk) << device.GetErrorText();
  const auto sent = Take();
  const Image blocks = Decode(sent[5].data);
  EXPECT_EQ(blocks.dataType, 0x10);
  EXPECT_EQ(blocks.blockLength, 2048u);
  ASSERT_EQ(unit_->disc().tracks.size(), 1u);
  EXPECT_EQ(unit_->disc().tracks[0].mode, emu::TrackMode::Mode1);
}

// Two tracks and the fixation: F5, E1 runs the unit places itself, F0 with
// the track's number, F1 with the track kind and the disc left open or not.
struct TwoTrackCase {
  const char* className;
  int32_t multisession;
  const char* fixation;
};

class SonyTwoTracks : public SonyCommands, public ::testing::WithParamInterface<TwoTrackCase> {};

TEST_P(SonyTwoTracks, WritesTrackAtOnceAndFixates) {
  const TwoTrackCase& c = GetParam();
  Dev_SonyCDU920& device = Open(c.className);
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  unit_->log().Clear();
  for (uint8_t track = 1; track <= 2; ++track) {
    ASSERT_EQ(device.WriteTrack(4, 0, track, 0, 0, 0, 0, track == 2), kStatusOk);
    ASSERT_NO_FATAL_FAILURE(SendAudio(device, track, 20));
    ASSERT_EQ(device.Flush(1, 1, track, 0, 4, track == 2), kStatusOk) << device.GetErrorText();
  }
  ASSERT_EQ(device.Fixation(4, 0, c.multisession, 2), kStatusOk);
  EXPECT_EQ(WithoutImages(Take()),
            (Lines{F5(1), E1Run(0, 20, 2), F0(1), F5(2), E1Run(172, 20, 2), F0(2), c.fixation}));
  ExpectTrackOnDisc(1, 0, 20);
  ExpectTrackOnDisc(2, 172, 20);
  EXPECT_EQ(unit_->medium().finalized, c.multisession == 0);
  EXPECT_FALSE(unit_->medium().lastSessionOpen());
}

const TwoTrackCase kTwoTrackCases[] = {
    {"Dev_SonyCDU920", 0, "F1 00 04 00 00 00 00 00 00 00 none 0 GOOD"},
    {"Dev_SonyCDU926", 8, "F1 00 04 00 00 00 00 00 01 00 none 0 GOOD"},
};

INSTANTIATE_TEST_SUITE_P(Classes, SonyTwoTracks, ::testing::ValuesIn(kTwoTrackCases),
                         [](const auto& info) { return std::string(info.param.className); });

// The CDU948S numbers its tracks itself: F5 and F0 of a real write carry
// 1, 2, ... After each F0 it waits ten seconds, then asks every twenty
// until the unit has closed the track (the unit is busy for 25 seconds).
// The fixation starts the count again.
TEST_F(SonyCommands, Cdu948NumbersTheTracksOfARealWrite) {
  auto& device = dynamic_cast<Dev_Sony948S&>(Open("Dev_Sony948S"));
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  EXPECT_FALSE(device.RemembersTestWrite());
  unit_->log().Clear();
  const uint64_t start = clock_.NowMs();
  for (uint8_t track = 1; track <= 2; ++track) {
    // The engine's number is not what goes to the unit.
    ASSERT_EQ(device.WriteTrack(4, 0, 9, 0, 0, 0, 0, track == 2), kStatusOk);
    ASSERT_NO_FATAL_FAILURE(SendAudio(device, track, 20));
    ASSERT_EQ(device.Flush(1, 1, 9, 0, 4, track == 2), kStatusOk) << device.GetErrorText();
  }
  EXPECT_EQ(clock_.NowMs() - start, 2u * 30000u);
  EXPECT_EQ(device.TrackCounter(), 3);
  ASSERT_EQ(device.Fixation(4, 0, 0, 2), kStatusOk);
  EXPECT_EQ(device.TrackCounter(), 1);
  EXPECT_EQ(WithoutImages(Take()), (Lines{kRezero, F5(1), E1Run(0, 20, 2), F0(1), kTurBusy, kTur,
                                          kRezero, F5(2), E1Run(172, 20, 2), F0(2), kTurBusy, kTur,
                                          "F1 00 04 00 00 00 00 00 00 00 none 0 GOOD"}));
  ExpectTrackOnDisc(2, 172, 20);
  EXPECT_TRUE(unit_->medium().finalized);
}

// A test write on the CDU948S: every track is its track 1, no track is
// closed (the unit is rezeroed in both lengths of the command instead, which
// drops the simulated track) and nothing is fixated. The unit writes nothing.
TEST_F(SonyCommands, Cdu948SimulationNeverClosesOrFixates) {
  auto& device = dynamic_cast<Dev_Sony948S&>(Open("Dev_Sony948S"));
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, true), 0), kStatusOk);
  EXPECT_TRUE(device.RemembersTestWrite());
  unit_->log().Clear();
  for (uint8_t track = 1; track <= 3; ++track) {
    ASSERT_EQ(device.WriteTrack(4, 0, track, 0, 0, 0, 0, track == 3), kStatusOk)
        << device.GetErrorText();
    ASSERT_NO_FATAL_FAILURE(SendAudio(device, track, 10));
    ASSERT_EQ(device.Flush(1, 1, track, 0, 4, track == 3), kStatusOk) << device.GetErrorText();
  }
  ASSERT_EQ(device.Fixation(4, 0, 0, 3), kStatusOk);
  const Lines track{kRezero, F5(1), E1Run(0, 10, 1), kRezero, kRezeroTen, kTur};
  Lines expected;
  for (int i = 0; i < 3; ++i)
    expected.insert(expected.end(), track.begin(), track.end());
  EXPECT_EQ(WithoutImages(Take()), expected);
  EXPECT_TRUE(unit_->medium().tracks.empty());
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Blank);
  EXPECT_FALSE(unit_->simulating());
}

// A simulated track the unit would not drop (REZERO refused in both
// lengths) is no closed track.
TEST_F(SonyCommands, Cdu948SimulatedCloseRefusedFails) {
  auto& device =
      dynamic_cast<Dev_Sony948S&>(Open("Dev_Sony948S", {"op 01 #2 check 4/00/00 times 2"}));
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, true), 0), kStatusOk);
  ASSERT_EQ(device.WriteTrack(4, 0, 1, 0, 0, 0, 0, 1), kStatusOk);
  ASSERT_NO_FATAL_FAILURE(SendAudio(device, 1, 10));
  EXPECT_NE(device.Flush(1, 1, 1, 0, 4, 1), kStatusOk);
  EXPECT_EQ(WithoutImages(Take()),
            (Lines{kRezero, F5(1), E1Run(0, 10, 1), "01 00 00 00 00 00 none 0 CHECK 4/00/00",
                   "01 00 00 00 00 00 00 00 00 00 none 0 CHECK 4/00/00"}));
}

// The test-write flag and the track counter belong to each object: another
// CDU948S object coming into being (and set to a test write) during a real
// write changes neither, so the write goes on numbering its tracks and
// closes and fixates them.
TEST_F(SonyCommands, Cdu948StateBelongsToTheObject) {
  auto& device = dynamic_cast<Dev_Sony948S&>(Open("Dev_Sony948S"));
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  ASSERT_EQ(device.WriteTrack(4, 0, 1, 0, 0, 0, 0, 0), kStatusOk);
  ASSERT_NO_FATAL_FAILURE(SendAudio(device, 1, 10));
  ASSERT_EQ(device.Flush(1, 1, 1, 0, 4, 0), kStatusOk);

  Dev_Sony948S other(aspi_);
  EXPECT_TRUE(other.RemembersTestWrite());
  EXPECT_EQ(other.TrackCounter(), 1);
  EXPECT_FALSE(device.RemembersTestWrite());
  EXPECT_EQ(device.TrackCounter(), 2);

  unit_->log().Clear();
  ASSERT_EQ(device.WriteTrack(4, 0, 2, 0, 0, 0, 0, 1), kStatusOk);
  ASSERT_NO_FATAL_FAILURE(SendAudio(device, 2, 10));
  ASSERT_EQ(device.Flush(1, 1, 2, 0, 4, 1), kStatusOk);
  ASSERT_EQ(device.Fixation(4, 0, 0, 2), kStatusOk);
  const Lines lines = WithoutImages(Take());
  EXPECT_EQ(lines[1], F5(2));
  EXPECT_EQ(lines[3], F0(2));
  EXPECT_EQ(lines.back(), "F1 00 04 00 00 00 00 00 00 00 none 0 GOOD");
  EXPECT_TRUE(unit_->medium().finalized);
}

// A unit that never becomes ready after F0: the wait ends after its bound
// (the ten seconds first, then twenty-second polls for ten minutes) and the
// track close fails with a text that says so.
TEST_F(SonyCommands, Cdu948WaitForAClosedTrackIsBounded) {
  auto& device =
      dynamic_cast<Dev_Sony948S&>(Open("Dev_Sony948S", {"op 00 becoming_ready 36000000"}));
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  ASSERT_EQ(device.WriteTrack(4, 0, 1, 0, 0, 0, 0, 1), kStatusOk);
  ASSERT_NO_FATAL_FAILURE(SendAudio(device, 1, 10));
  const uint64_t start = clock_.NowMs();
  EXPECT_NE(device.Flush(1, 1, 1, 0, 4, 1), kStatusOk);
  const uint64_t waited = clock_.NowMs() - start;
  EXPECT_GE(waited, uint64_t{kTrackCloseReadyMinutes} * 60 * 1000);
  EXPECT_LE(waited, uint64_t{kTrackCloseReadyMinutes} * 60 * 1000 + 30000);
  EXPECT_NE(device.GetErrorText().find("not ready"), std::string::npos) << device.GetErrorText();
}

// Failures are the answers: a refused F0 or F1 is no success for any class
// (the CDU948S's close and fixation included), and a track opened after a
// refused image reports the refusal.
struct RefusalCase {
  const char* className;
  const char* fault;
  int step;  // 0 WriteTrack, 1 Flush, 2 Fixation
};

class SonyRefusals : public SonyCommands, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SonyRefusals, AreNeverTakenForSuccess) {
  const RefusalCase& c = GetParam();
  Dev_SonyCDU920& device = Open(c.className, {c.fault});
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  const uint16_t opened = device.WriteTrack(4, 0, 1, 0, 0, 0, 0, 1);
  if (c.step == 0) {
    EXPECT_NE(opened, kStatusOk);
    return;
  }
  ASSERT_EQ(opened, kStatusOk);
  ASSERT_NO_FATAL_FAILURE(SendAudio(device, 1, 10));
  const uint16_t flushed = device.Flush(1, 1, 1, 0, 4, 1);
  if (c.step == 1) {
    EXPECT_NE(flushed, kStatusOk);
    return;
  }
  ASSERT_EQ(flushed, kStatusOk);
  EXPECT_NE(device.Fixation(4, 0, 0, 1), kStatusOk);
  EXPECT_FALSE(unit_->medium().finalized);
}

const RefusalCase kRefusals[] = {
    {"Dev_SonyCDU920", "op F5 check 3/02/00", 0},
    {"Dev_Sony948S", "op F5 check 3/02/00", 0},
    // The image that sets the track's blocks (the third MODE SELECT).
    {"Dev_Sony948S", "op 15 #3 check 3/02/00", 0},
    {"Dev_SonyCDU920", "op F0 check 3/0C/00", 1},
    {"Dev_Sony948S", "op F0 check 3/0C/00", 1},
    {"Dev_SonyCDU926", "op F1 check 3/0C/00", 2},
    {"Dev_Sony948S", "op F1 check 3/0C/00", 2},
};

INSTANTIATE_TEST_SUITE_P(Faults, SonyRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) {
                           return std::string(info.param.className) + "_" +
                                  std::to_string(info.index);
                         });

// Without its image there is no address: -1, for the CDU948S too, which
// makes only other negative addresses 0. A disc that takes nothing more
// reports none either.
class SonyNoAddress : public SonyCommands, public ::testing::WithParamInterface<const char*> {};

TEST_P(SonyNoAddress, IsMinusOne) {
  Dev_SonyCDU920& device = Open(GetParam(), {"op 1A check 5/24/00"});
  EXPECT_EQ(device.FirstWriteAdress(4, 0, 0, 1), -1);
  EXPECT_EQ(device.FirstWriteAdress(4, 0, 0, 1), 0);
  unit_->medium().finalized = true;
  EXPECT_EQ(device.FirstWriteAdress(4, 0, 0, 1), -1);
  EXPECT_EQ(device.GetFreeBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Classes, SonyNoAddress,
                         ::testing::Values("Dev_SonyCDU920", "Dev_Sony948S"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// Page 22h names the last start of the lead-out: the free blocks are the
// room from the next writable address to it; a time beyond 400000 blocks
// counts as none.
TEST_F(SonyCommands, FreeBlocksFromPage22) {
  Dev_SonyCDU920& device = Open("Dev_SonyCDU920");
  EXPECT_EQ(device.GetFreeBlocks(), static_cast<uint32_t>(unit_->medium().capacity));
  EXPECT_EQ(Commands(Take()), (Lines{kSense, "1A 00 22 00 2C 00 in 44 GOOD"}));
  unit_->medium().capacity = 420000;
  EXPECT_EQ(device.GetFreeBlocks(), 0u);
}

// D8 reads audio blocks as written; F6 goes out with its value byte.
TEST_F(SonyCommands, ReadsAudioWithD8AndSendsF6) {
  Dev_SonyCDU920& device = Open("Dev_Sony948S");
  ASSERT_EQ(device.WriteTrack(4, 0, 1, 0, 0, 0, 0, 1), kStatusOk);
  ASSERT_NO_FATAL_FAILURE(SendAudio(device, 1, 10));
  ASSERT_EQ(device.Flush(1, 1, 1, 0, 4, 1), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.ReadCDDA(4, 2, 0), kStatusOk);
  for (int b = 0; b < 2; ++b) {
    const Bytes read(device.TransferBuffer() + b * kAudioBlock,
                     device.TransferBuffer() + (b + 1) * kAudioBlock);
    EXPECT_EQ(read, AudioBlock(1, 4 + b));
  }
  // Past the track's end is no audio: blank check.
  EXPECT_NE(device.ReadCDDA(100, 1, 0), kStatusOk);
  EXPECT_EQ(device.SenseKey(), kSenseBlankCheck);
  ASSERT_EQ(device.SendVendorF6(0x5A), kStatusOk);
  EXPECT_EQ(Commands(Take()), (Lines{"D8 00 00 00 00 04 00 00 00 02 00 00 in 4704 GOOD",
                                     "D8 00 00 00 00 64 00 00 00 01 00 00 in 2352 CHECK 8/00/00",
                                     "F6 00 00 00 00 5A none 0 GOOD"}));
}

// What each class answers without asking the unit; no disc-at-once, and a
// disc-at-once preparation fails before anything is sent.
struct FixedCase {
  const char* className;
  std::vector<int32_t> speeds;
  int32_t maxRead;
};

class SonyFixedAnswers : public SonyCommands, public ::testing::WithParamInterface<FixedCase> {};

TEST_P(SonyFixedAnswers, AndNoDiscAtOnce) {
  const FixedCase& c = GetParam();
  Dev_SonyCDU920& device = Open(c.className);
  std::vector<int32_t> speeds;
  for (const int32_t* s = device.GetWriteSpeeds(); *s != 0; ++s)
    speeds.push_back(*s);
  EXPECT_EQ(speeds, c.speeds);
  // Only the CDU926 keeps its list without looking for the unit's settings.
  EXPECT_EQ(Log().empty(), std::string(c.className) == "Dev_SonyCDU926");
  unit_->log().Clear();
  EXPECT_EQ(device.GetMaxReadSpeed(), c.maxRead);
  EXPECT_FALSE(device.CanLoadTray());
  EXPECT_FALSE(device.SupportsDAO());
  CwLayout layout = TwoTracks();
  EXPECT_FALSE(device.PrepareDAO(layout, 0));
  EXPECT_EQ(device.GetErrorText(), "DAO not supported");
  EXPECT_TRUE(Log().empty());
}

const FixedCase kFixedCases[] = {{"Dev_SonyCDU920", {1, 2, 4}, 6},
                                 {"Dev_SonyCDU926", {1, 2, 4, 6}, 6},
                                 {"Dev_Sony948S", {1, 2, 4}, 2}};

INSTANTIATE_TEST_SUITE_P(Classes, SonyFixedAnswers, ::testing::ValuesIn(kFixedCases),
                         [](const auto& info) { return std::string(info.param.className); });

// What the unit refuses, with the family's sense, as a violation: an image of
// the wrong length, a changed byte the host may not set, a speed code the
// unit lacks, blocks with no track open or not whole, a track opened out of
// turn or with blocks that do not fit its data type.
struct UnitRefusal {
  const char* what;
  void (*edit)(Bytes& image);
  std::vector<uint8_t> cdb;
  int32_t dataBytes;
  emu::Sense sense;
};

class SonyUnitRefuses : public SonyCommands, public ::testing::WithParamInterface<UnitRefusal> {};

TEST_P(SonyUnitRefuses, WithItsSenseAndAViolation) {
  const UnitRefusal& r = GetParam();
  expectViolations_ = true;
  Open("Dev_SonyCDU920");
  Bytes data(static_cast<size_t>(r.dataBytes), 0);
  if (r.edit != nullptr) {
    data = SensedImage();
    r.edit(data);
  }
  const emu::Command c = Send(r.cdb, data);
  EXPECT_TRUE(c.check);
  EXPECT_EQ(c.sense, r.sense) << emu::ToString(c.sense);
  ASSERT_EQ(unit_->violations().size(), 1u);
  EXPECT_EQ(unit_->violations()[0].sense, r.sense);
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

const std::vector<uint8_t> kSelect152 = {0x15, 0x10, 0, 0, 0x98, 0};
const emu::Sense kBadParameter{5, 0x26, 0};

const UnitRefusal kUnitRefusals[] = {
    {"ShortImage",
     [](Bytes& image) { image.resize(148); },
     {0x15, 0x10, 0, 0, 148, 0},
     0,
     {5, 0x1A, 0}},
    {"ReadOnlyByteChanged", [](Bytes& image) { image[84] = 5; }, kSelect152, 0, kBadParameter},
    {"PageCodeChanged", [](Bytes& image) { image[100] = 0x22; }, kSelect152, 0, kBadParameter},
    {"SixFoldOnAFourFoldUnit", [](Bytes& image) { image[150] = 0xFF; }, kSelect152, 0,
     kBadParameter},
    {"UnknownDataType", [](Bytes& image) { image[116] = 0x13; }, kSelect152, 0, kBadParameter},
    {"BlocksWithNoTrackOpen", nullptr, {0xE1, 0, 0x09, 0x30, 0, 0, 0, 0, 0, 0}, 2352, {5, 0x2C, 0}},
    {"TrackOutOfTurn", nullptr, {0xF5, 0, 0, 0, 0, 2, 0, 0, 0, 0}, 0, {5, 0x24, 0}},
    // The unit's blocks are 2048 bytes until an image says otherwise.
    {"AudioTrackWithDataBlocks", nullptr, {0xF5, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 0, {5, 0x64, 0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SonyUnitRefuses, ::testing::ValuesIn(kUnitRefusals),
                         [](const auto& info) { return std::string(info.param.what); });

// Blocks that are no whole number of the track's blocks, and E1's count
// against the bytes sent.
TEST_F(SonyCommands, UnitRefusesBlocksThatDoNotFit) {
  expectViolations_ = true;
  Dev_SonyCDU920& device = Open("Dev_SonyCDU920");
  ASSERT_EQ(device.WriteTrack(4, 0, 1, 0, 0, 0, 0, 1), kStatusOk);
  EXPECT_EQ(Send({0xE1, 0, 0x09, 0x31, 0, 0, 0, 0, 0, 0}, Bytes(2353)).sense,
            (emu::Sense{5, 0x24, 0}));
  EXPECT_EQ(Send({0xE1, 0, 0x09, 0x30, 0, 0, 0, 0, 0, 0}, Bytes(4704)).sense,
            (emu::Sense{0xB, 0x4B, 0}));
  EXPECT_EQ(unit_->violations().size(), 2u);
  EXPECT_EQ(unit_->medium().tracks[0].length, 0);
}

}  // namespace
}  // namespace writer_bench
