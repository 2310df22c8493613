// The records a recorder fills about its unit: identity, write abilities, and
// what a block read asks for. Clients of the engine read them through
// IRecorder and IDevice.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drivers {

// Name fields: the text padded with blanks to one less than the size, then a
// NUL.
inline constexpr size_t kDriverNameSize = 32;

// What GetDeviceInfo fills from the unit's inquiry data.
struct DeviceInfoRecord {
  uint8_t deviceType;
  char vendor[9];
  char product[17];
  char revision[5];
  char vendorProduct[25];
  uint8_t hostAdapter;
  uint8_t target;
  uint8_t lun;
  // The descriptor's name up to its first blank, then the model name.
  char driverLabel[kDriverNameSize];
  uint8_t inquiryVersion;
  uint8_t inquiryFlags;  // bit 7: removable medium
};

struct WriterCapsRecord {
  // Zero-terminated, owned by the device object and valid as long as it.
  const int32_t* writeSpeeds;
  uint32_t maxReadSpeed;
  uint8_t canLoadTray;  // filled only by GetCapabilityFlag
  uint8_t reservedFlag;
  uint8_t daoSupported;
};

// READ CD's expected sector types and field selection bits (its byte 9).
enum ReadCdSectorType : uint32_t {
  kSectorCdda = 1,
  kSectorMode1 = 2,
  kSectorMode2Formless = 3,
  kSectorMode2Form1 = 4,
  kSectorMode2Form2 = 5,
};
enum ReadCdField : uint32_t {
  kFieldSync = 0x80,
  kFieldSubheader = 0x40,
  kFieldHeader = 0x20,
  kFieldUserData = 0x10,
  kFieldEdcEcc = 0x08,
  kFieldC2AndBlockError = 0x04,
  kFieldC2 = 0x02,
};

struct ReadBlocksRequest {
  uint32_t lba;
  uint32_t count;
  uint32_t sectorType;
  uint32_t fieldFlags;
};

}  // namespace drivers
