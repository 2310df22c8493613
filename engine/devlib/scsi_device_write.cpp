// The writing defaults of the recorder interface: only two old dialects write
// through these bodies; every other unit's class replaces them, so here they
// fail with the message file's "not supported" text.

#include "engine/devlib/byte_order.h"
#include "engine/devlib/models/model_list.h"
#include "engine/devlib/scsi_device.h"

namespace devlib {
namespace {

constexpr char kNotSupportedKey[] = "ERR_CW_NOT_SUPPORTED";
constexpr char kDaoNotSupported[] = "DAO not supported";
// The old CD-R dialects whose track and block commands these defaults send.
constexpr uint16_t kBlockWriteDriver = static_cast<uint16_t>(Model::YAMAHACDR400);
constexpr uint16_t kTrackCommandDriver = kUnidentifiedDriver;

}  // namespace

uint16_t ScsiDevice::NotSupported() {
  SetError(kNotSupportedKey);
  SetStatus(kStatusFailed);
  return kStatusFailed;
}

bool ScsiDevice::EraseDisc() {
  SetErrorFrom("MESSAGE", kNotSupportedKey);
  return false;
}

bool ScsiDevice::EraseLastSession() {
  SetErrorFrom("MESSAGE", kNotSupportedKey);
  return false;
}

bool ScsiDevice::EraseTrack() {
  SetErrorFrom("MESSAGE", kNotSupportedKey);
  return false;
}

uint16_t ScsiDevice::WriteTrack(uint8_t kind, uint8_t mode, uint8_t, uint8_t option1,
                                uint8_t option2, uint32_t, int32_t, uint8_t) {
  if (GetDriverId() != kTrackCommandDriver) {
    return NotSupported();
  }
  const uint8_t sentMode = mode == 3 ? 2 : mode;
  uint8_t cdb[10] = {0xE6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  cdb[6] = static_cast<uint8_t>(sentMode | kind | option2);
  cdb[9] = option1;
  return ExecCmd(cdb, 0, kNoData);
}

uint16_t ScsiDevice::Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) {
  if (GetDriverId() != kBlockWriteDriver) {
    return NotSupported();
  }
  uint8_t cdb[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE32(&cdb[2], lba);
  PutBE16(&cdb[7], count);
  return ExecCmd(cdb, BlockBytes(count, blockSize), kDataOut);
}

bool ScsiDevice::VerifyTrack() {
  return NotSupported() == kStatusOk;
}

uint16_t ScsiDevice::Flush(uint8_t, uint8_t, uint8_t, uint32_t, uint8_t, uint8_t) {
  return NotSupported();
}

uint16_t ScsiDevice::Fixation(uint8_t, uint8_t, int32_t, int32_t) {
  return NotSupported();
}

bool ScsiDevice::PrepareDAO(CwLayout&, uint8_t) {
  SetErrorText(kDaoNotSupported);
  return false;
}

bool ScsiDevice::EndDAO(CwLayout&) {
  SetErrorText(kDaoNotSupported);
  return false;
}

}  // namespace devlib
