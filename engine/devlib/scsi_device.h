#pragma once

// The recorder interface of the device library. The driver adapter drives
// every unit through these operations; a model class replaces only those its
// command dialect needs and keeps the bodies here for the rest: reading that
// works on most SCSI CD units, plain capability answers, and writing
// operations that fail with a message-file text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/devlib/cd_reader.h"
#include "engine/devlib/cw_config.h"
#include "engine/devlib/cw_layout.h"

namespace devlib {

inline constexpr size_t kTocCacheLength = 804;
// READ TOC asks for 100 descriptors of 8 bytes behind a 2-byte length.
inline constexpr uint32_t kTocReadLength = 796;

// Offsets in the selected-track record that SelectTrack fills. Start and
// length are big-endian as the drive sent them.
enum SelectedTrackField : size_t {
  kSelectedLastTrack = 0,
  kSelectedStart = 2,
  kSelectedLength = 6,
  kSelectedControl = 10,
  kSelectedFlags = 11,
  kSelectedField32 = 12,
  kSelectedField24 = 16,
  kSelectedTrackLength = 19,
};

// What a unit says, asked in its family's dialect, of the test-write
// setting it was sent.
enum class TestWriteAnswer { kHeld, kNotHeld, kCannotAsk };

// READ TOC format bits of ReadTOC.
enum : uint8_t { kTocFormatTracks = 0x00, kTocFormatSessions = 0x40, kTocFormatFull = 0xC0 };

class ScsiDevice : public CdReader {
 public:
  explicit ScsiDevice(zelk::AspiManager& manager);
  ~ScsiDevice() override;

  bool IdentifyDevice() override;

  const int32_t* GetWriteSpeeds() override;
  int32_t GetMaxReadSpeed() override { return 1; }
  bool SetSpeed(uint16_t factor) override;
  bool CanWrite() override { return true; }
  uint8_t GetTrackCount() override;
  uint16_t ReadSectors(uint32_t lba, uint16_t count, uint16_t blockSize) override;
  uint16_t ReadCDDA(uint32_t lba, uint16_t count, uint32_t unused) override;
  uint32_t GetFreeBlocks() override;
  uint32_t GetCapacity() override { return 325000; }
  bool CanLoadTray() override { return true; }

  // How many blocks of a play from position still lie before index 1.
  virtual bool ProbePlayPosition(int32_t position, int32_t& shortfall);
  virtual bool PlayAudio(uint32_t lba, uint16_t count);
  virtual bool PauseAudio();
  virtual bool CapabilityFlag46() { return true; }
  virtual bool CapabilityFlag47() { return false; }
  // The configuration as the class reads it (ReadConfig). A class that keeps
  // the chosen speed reports, after a read that succeeded, the factor the
  // last SetSpeed was given as the speed: what the unit's mode data say is
  // only what it made of that factor (its nearest lower speed, or one of the
  // few codes it has), and sent back with the next configuration it would
  // replace the user's choice from the next track on.
  uint16_t GetConfig(int which, CwConfig& config);
  virtual uint16_t SetConfig(const CwConfig& config, int flag);
  virtual bool CanEraseDisc() { return false; }
  virtual bool CapabilityFlag51() { return CanEraseDisc(); }
  virtual bool EraseDisc();
  virtual bool EraseLastSession();
  virtual bool EraseTrack();
  virtual uint16_t SelectTrack(uint8_t track);
  virtual uint16_t ReadTOC(uint8_t format, uint8_t track);
  // The next writable block address: -150 on a blank disc, -1 on failure.
  virtual int32_t FirstWriteAdress(uint8_t kind, uint8_t mode, uint32_t length, uint8_t flags);
  // kind 4 is audio.
  virtual uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t option1,
                              uint8_t option2, uint32_t length, int32_t nextWritable,
                              uint8_t lastTrack);
  virtual bool VerifyTrack();
  virtual uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize);
  virtual uint16_t Flush(uint8_t first, uint8_t second, uint8_t track, uint32_t address,
                         uint8_t kind, uint8_t lastTrack);
  virtual uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track);
  virtual bool CapabilityFlag67() { return false; }
  virtual bool SupportsDAO() { return false; }
  virtual bool PrepareDAO(CwLayout& layout, uint8_t flag);
  virtual bool EndDAO(CwLayout& layout);
  virtual uint16_t GetDataBlockSize() { return 2048; }
  virtual uint16_t GetMode2BlockSize() { return 2336; }
  virtual uint16_t ResetWriteState() { return kStatusOk; }

  // A simulation is never silently real: after a command that sent the unit
  // the test-write setting (`status`, what that command returned), a unit
  // sent it set is asked whether it holds it. One that does not hold it, or
  // whose answer cannot be read, fails the command with an error text, and
  // every Write_1 fails until the setting is sent again and confirmed; no
  // block reaches a unit that would write it for real. A class with no way
  // to ask goes on and says so in the log. A unit sent the setting cleared
  // needs no answer.
  uint16_t ConfirmTestWrite(uint16_t status, bool testWrite);
  bool ConfirmTestWrite(bool sent, bool testWrite) {
    return ConfirmTestWrite(sent ? kStatusOk : kStatusFailed, testWrite) == kStatusOk;
  }
  // The first step of every Write_1: true, with the error text, while a
  // test-write setting the unit did not confirm is the last one sent.
  bool SimulationUnconfirmed();
  // For a dialect with no test-write setting: a simulation is refused before
  // any block, and every later write of it too.
  uint16_t RefuseSimulation();
  // Whether the last test-write setting sent went unconfirmed; the error
  // text says so, with no sense bytes behind it.
  bool TestWriteUnconfirmed() const { return testWriteUnconfirmed_; }

  const uint8_t* TocCache() const { return tocCache_; }
  const uint8_t* SessionCache() const { return sessionCache_; }
  const uint8_t* FullTocCache() const { return fullTocCache_; }
  const uint8_t* SelectedTrack() const { return selectedTrack_; }
  // The factor the last SetSpeed was given; 0 before any.
  uint16_t ChosenSpeed() const { return chosenSpeed_; }

 protected:
  // Fails an operation this unit's dialect does not offer.
  uint16_t NotSupported();
  // The registry's WriteSpeed list for this unit, or an empty list.
  const int32_t* RegistryWriteSpeeds();
  // What most model classes offer: the registry's list when it names any
  // speed, else their own zero-terminated list.
  const int32_t* RegistryWriteSpeedsOr(const int32_t* builtIn);
  // The class's own reading of the unit's configuration, for GetConfig.
  virtual uint16_t ReadConfig(int which, CwConfig& config);
  // Whether GetConfig reports the chosen speed instead of the one read.
  virtual bool KeepsChosenSpeed() const { return false; }
  // The ReadTOC cache that receives answers of this format, or null.
  uint8_t* CacheForFormat(uint8_t format);
  // The session cache of the dialects that look sessions up like tracks:
  // a descriptor per session number, the last session's holding its first
  // track and start address.
  void PutSessionsAsTracks(uint8_t lastSession, uint8_t firstTrack, uint32_t start);
  // The family's own question: does the unit hold the test-write setting?
  // The old dialects written through the bodies here cannot be asked.
  virtual TestWriteAnswer AskTestWrite() { return TestWriteAnswer::kCannotAsk; }
  // The answer of a class whose GetConfig reads the setting from the unit's
  // own mode data or image.
  TestWriteAnswer TestWriteFromConfig();
  // Keeps the factor a SetSpeed was given, so that the configuration that
  // follows can send that speed again instead of one read back from the
  // unit's mode data; false, with an error text, for factor 0.
  bool ChooseSpeed(uint16_t factor);

  uint8_t tocCache_[kTocCacheLength] = {};
  uint8_t sessionCache_[kTocCacheLength] = {};
  uint8_t fullTocCache_[kTocCacheLength] = {};
  uint8_t selectedTrack_[kSelectedTrackLength] = {};
  uint8_t cddaOpcode_ = 0;
  uint8_t swapBytes_ = 0;
  // Dialect state of model classes; no body here reads or writes them.
  int32_t rememberedAddress_ = 0;
  uint16_t rememberedPause_ = 0;

 private:
  uint16_t chosenSpeed_ = 0;
  bool testWriteUnconfirmed_ = false;
  // Speeds 1, 2 and the even factors up to 40, zero-terminated.
  std::array<int32_t, 24> writeSpeeds_{};
};

// mediumFlags and trackMode from the medium-type byte of a mode header, as
// GetConfig fills them; families that read their own mode data use it too.
void MediumFieldsFromType(uint8_t type, CwConfig& config);

// The speed factors a WriteSpeed maximum allows, zero-terminated into `out`:
// none for 0, {1} and {1, 2} for 1 and 2, 1, 2 and every even factor up to an
// even maximum from 4 to 40, {1, 2} for 3, {1, 2, 4} for 5, and {1, 2, 4, 6}
// for any other maximum.
void SpeedListFromMaximum(long maximum, std::array<int32_t, 24>& out);

}  // namespace devlib
