// The engine's face of one CD unit that enumeration found. IRecorder is what
// clients list and write with; IDevice is what the disc object reads the
// medium through. Both are faces of the same object and share slots 0 to 9.
#pragma once

#include <cstdint>

#include "zelk/device_records.h"
#include "zelk/ibuffer.h"
#include "zelk/object.h"

namespace zelk {

class ICD;
class IDiscContents;
class IModePage;
struct WriteSettings;

// Flags of CreateDisc.
inline constexpr uint32_t kCreateDiscKeepUnattached = 1;  // return the disc even if attaching fails
inline constexpr uint32_t kCreateDiscNoAttach = 3;        // both bits: never touch the medium

// Every operation that rests on the unit's driver fails (false or null) when
// the driver chosen for the unit lacks it. On both faces AddRef answers the
// count as it was before the increment.
class IRecorder : public IObject {
 public:
  virtual bool GetDeviceInfo(drivers::DeviceInfoRecord* info) = 0;
  // A referenced disc object, or null. A medium that cannot be read is
  // reported as "CD not detected" (operation Attach): in the progress phase
  // when the unit was still becoming ready after the engine's wait for it
  // (the disc is not known yet, not missing), else in the failed phase.
  virtual ICD* CreateDisc(uint32_t flags) = 0;
  // Fills canLoadTray only.
  virtual bool GetCapabilityFlag(drivers::WriterCapsRecord* caps) = 0;
  virtual bool OpenTray() = 0;
  virtual bool CloseTray() = 0;
  // Locks are counted: each lock needs its own unlock.
  virtual bool LockTray(bool lock) = 0;
  virtual void ResetDevice() = 0;
  virtual bool GetWriterCaps(drivers::WriterCapsRecord* caps) = 0;
  virtual bool WriteCD(ICD* cd, const WriteSettings* settings) = 0;
  virtual bool CanCDBeWritten(ICD* cd, const WriteSettings* settings, uint32_t checkFlags) = 0;

 protected:
  virtual ~IRecorder() = default;

 public:
  // The write process's own steps: write the buffer's blocks from
  // *writeAddress on, advancing it; make a write buffer (referenced, or null).
  virtual bool WritePart(uint32_t* writeAddress, IBuffer* buffer) = 0;
  virtual IBuffer* CreateWriteBuffer(uint32_t bufferBytes, uint32_t blockSize) = 0;
};

class IDevice : public IObject {
 public:
  virtual bool GetDeviceInfo(drivers::DeviceInfoRecord* info) = 0;
  virtual ICD* CreateDisc(uint32_t flags) = 0;
  virtual bool GetCapabilityFlag(drivers::WriterCapsRecord* caps) = 0;
  virtual bool OpenTray() = 0;
  virtual bool CloseTray() = 0;
  virtual bool LockTray(bool lock) = 0;
  virtual void ResetDevice() = 0;
  // Referenced results, or null.
  virtual IModePage* ModeSense(int32_t page, int32_t subpage) = 0;
  virtual bool ModeSelect(IModePage* page) = 0;
  virtual IDiscContents* ReadDiscContents() = 0;
  // destination may be null to learn the sizes only.
  virtual bool ReadBlocks(void* destination, uint32_t maxBytes,
                          const drivers::ReadBlocksRequest* request, uint32_t* bytesRead,
                          uint32_t* bytesPerSector) = 0;

 protected:
  virtual ~IDevice() = default;
};

}  // namespace zelk
