#pragma once

// The classes of the JVC and TEAC family, each its row of bodies. The JVC
// XR-W2020 units build on the XR-W2010 class and the XR-W2042 on the
// XR-W2020; the TEAC units build on the XR-W2010 class too.

#include "engine/devlib/models/jvc_teac/jvc_teac_recorder.h"
#include "engine/devlib/models/model_list.h"

namespace devlib {

VELMORIA_MODEL_CLASS(Dev_JVC2010, JvcTeacRecorder, FindJvcTeacModel)
VELMORIA_MODEL_CLASS(Dev_JVC2020, Dev_JVC2010, FindJvcTeacModel)
VELMORIA_MODEL_CLASS(Dev_JVC2042, Dev_JVC2020, FindJvcTeacModel)

// The TEAC units also take the vendor command ED, which nothing in the
// system sends.
class Dev_TEAC : public Dev_JVC2010 {
 public:
  explicit Dev_TEAC(zelk::AspiManager& manager)
      : Dev_JVC2010(manager, *FindJvcTeacModel("Dev_TEAC")) {}

  bool SendVendorED() { return SendVendorCommandED(); }

 protected:
  Dev_TEAC(zelk::AspiManager& manager, const JvcTeacModel& model) : Dev_JVC2010(manager, model) {}
};

VELMORIA_MODEL_CLASS(Dev_TEAC55S, Dev_TEAC, FindJvcTeacModel)

// The TEAC CD-R56S units read as the other TEAC units do but write as the
// page-05 recorders: their configuration is page 05 behind a block
// descriptor with the speed in vendor page 31h, a track is a page-05 track
// written at the unit's next writable address, and disc-at-once goes by cue
// sheet.
class Dev_TEAC56S : public Dev_TEAC {
 public:
  explicit Dev_TEAC56S(zelk::AspiManager& manager);

  bool CapabilityFlag46() override { return true; }
  uint16_t SetConfig(const CwConfig& config, int flag) override;
  int32_t FirstWriteAdress(uint8_t kind, uint8_t mode, uint32_t length, uint8_t flags) override;
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t option1, uint8_t option2,
                      uint32_t length, int32_t nextWritable, uint8_t lastTrack) override;
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  uint16_t Flush(uint8_t first, uint8_t second, uint8_t track, uint32_t address, uint8_t kind,
                 uint8_t lastTrack) override;
  uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) override;
  bool PrepareDAO(CwLayout& layout, uint8_t flag) override;
  bool EndDAO(CwLayout& layout) override;
  uint32_t GetFreeBlocks() override;

 protected:
  uint16_t ReadConfig(int which, CwConfig& config) override;
};

}  // namespace devlib
