#pragma once

// The Sony SCSI recorders of the CDU series. They write track-at-once only,
// with vendor commands: F5 opens a track, E1 sends blocks that carry no
// address (the unit writes where it stands), F0 closes the track and F1
// fixates. Every write parameter lives in one vendor page image of 152 bytes
// that is read with MODE SENSE(6) of all pages, changed at a few offsets and
// sent back whole with MODE SELECT(6).

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/devlib/scsi_device.h"

namespace devlib {

// Where the fields of the page image stand.
namespace sony_image {
inline constexpr uint32_t kBytes = 152;
inline constexpr size_t kModeDataLength = 0;
inline constexpr size_t kMediumType = 1;
inline constexpr size_t kDeviceSpecific = 2;
inline constexpr size_t kDescriptorLength = 3;
inline constexpr size_t kDescriptor = 4;
inline constexpr size_t kBlockLength = 9;
inline constexpr size_t kTestWrite = 75;  // bit 1
inline constexpr uint8_t kTestWriteBit = 0x02;
inline constexpr size_t kTrackFlags = 82;
inline constexpr size_t kTrackMode = 83;
inline constexpr size_t kTrackEntry = 84;
inline constexpr size_t kFirstOpenTrack = 85;
inline constexpr size_t kRecordingState = 96;  // bits 6-7
inline constexpr size_t kAnnouncedTrack = 98;
inline constexpr size_t kTrackOption = 99;
inline constexpr size_t kTrackNumber = 115;
inline constexpr size_t kDataType = 116;
inline constexpr size_t kDataTypeOption = 117;
inline constexpr size_t kNextWritable = 124;  // 32 bits
inline constexpr size_t kSpeed = 150;
}  // namespace sony_image

// How long a track close may keep the unit busy before the wait gives up.
inline constexpr uint32_t kTrackCloseReadyMinutes = 10;

class Dev_SonyCDU920 : public ScsiDevice {
 public:
  explicit Dev_SonyCDU920(zelk::AspiManager& manager) : ScsiDevice(manager) {}

  const int32_t* GetWriteSpeeds() override;
  int32_t GetMaxReadSpeed() override { return 6; }
  bool CanLoadTray() override { return false; }
  uint16_t SetConfig(const CwConfig& config, int flag) override;
  // The unit's next writable address from the page image; -1 when the image
  // cannot be read.
  int32_t FirstWriteAdress(uint8_t kind, uint8_t mode, uint32_t length, uint8_t flags) override;
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t option1, uint8_t option2,
                      uint32_t length, int32_t nextWritable, uint8_t lastTrack) override;
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  uint16_t Flush(uint8_t first, uint8_t second, uint8_t track, uint32_t address, uint8_t kind,
                 uint8_t lastTrack) override;
  uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) override;
  uint16_t ReadCDDA(uint32_t lba, uint16_t count, uint32_t unused) override;
  uint32_t GetFreeBlocks() override;

  // The vendor command F6 with its one value byte; no operation of the
  // recorder interface sends it.
  uint16_t SendVendorF6(uint8_t value);

 protected:
  uint16_t ReadConfig(int which, CwConfig& config) override;
  bool KeepsChosenSpeed() const override { return true; }
  // The test-write bit of the image read back, as GetConfig reads it.
  TestWriteAnswer AskTestWrite() override { return TestWriteFromConfig(); }
  // MODE SENSE(6) of all pages into the transfer buffer.
  uint16_t ReadImage();
  // The configuration an image in the transfer buffer holds.
  void ConfigFromImage(CwConfig& config);
  // Changes the image in the transfer buffer as this model sends it back.
  virtual void EditImage(const CwConfig& config, int flag);
  // MODE SELECT(6) of the image in the transfer buffer.
  uint16_t SendImage();
  // What opening a track takes before F5: the track number announced, then
  // the track's data type and block length set; the status of the second.
  uint16_t PrepareTrack(uint8_t kind, uint8_t mode, uint8_t track);
  uint16_t SendF0(uint8_t track);
  uint16_t SendF5(uint8_t track);
  uint16_t Fail(const std::string& text);
};

class Dev_SonyCDU926 : public Dev_SonyCDU920 {
 public:
  explicit Dev_SonyCDU926(zelk::AspiManager& manager) : Dev_SonyCDU920(manager) {}

  const int32_t* GetWriteSpeeds() override;

 protected:
  void EditImage(const CwConfig& config, int flag) override;
};

// The CDU948S numbers tracks itself, and a test write never closes a track
// or fixates: the unit is rezeroed instead, and every simulated track is its
// track 1. The test-write flag it was last set to and the track counter are
// this object's own.
class Dev_Sony948S : public Dev_SonyCDU920 {
 public:
  explicit Dev_Sony948S(zelk::AspiManager& manager) : Dev_SonyCDU920(manager) {}

  int32_t GetMaxReadSpeed() override { return 2; }
  uint16_t SetConfig(const CwConfig& config, int flag) override;
  int32_t FirstWriteAdress(uint8_t kind, uint8_t mode, uint32_t length, uint8_t flags) override;
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t option1, uint8_t option2,
                      uint32_t length, int32_t nextWritable, uint8_t lastTrack) override;
  uint16_t Flush(uint8_t first, uint8_t second, uint8_t track, uint32_t address, uint8_t kind,
                 uint8_t lastTrack) override;
  uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) override;

  bool RemembersTestWrite() const { return testWrite_ != 0; }
  uint8_t TrackCounter() const { return trackCounter_; }

 protected:
  uint16_t ReadConfig(int which, CwConfig& config) override;

 private:
  // The track close runs on in the unit; TEST UNIT READY tells when it ends.
  bool WaitForClosedTrack();

  uint8_t testWrite_ = 1;
  uint8_t trackCounter_ = 1;
};

}  // namespace devlib
