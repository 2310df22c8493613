// One enumerated unit as the engine's clients see it: a recorder, a device
// for the disc object, and the message source through which its driver, its
// buffers and its streams report. Every operation on the unit goes through
// the driver descriptor chosen for it, with the handle its Open returned.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/drivers/driver_descriptor.h"
#include "engine/drivers/driver_handle.h"
#include "zelk/ibuffer.h"
#include "zelk/ievents.h"
#include "zelk/imanager.h"
#include "zelk/irecorder.h"

namespace zelk {

class Drive final : public IRecorder, public IDevice, public IMessageSource {
 public:
  // AddRef answers the count before the increment, on every face.
  int32_t AddRef() override;
  // Reaching zero or below destroys the drive and answers 0.
  int32_t Release() override;
  // 0, 5, 7: IRecorder; 6, 22: IDevice; 19: IMessageSource.
  bool QueryInterface(int32_t id, void** out) override;

  // Slots shared by IRecorder and IDevice.
  bool GetDeviceInfo(drivers::DeviceInfoRecord* info) override;
  ICD* CreateDisc(uint32_t flags) override;
  bool GetCapabilityFlag(drivers::WriterCapsRecord* caps) override;
  bool OpenTray() override;
  bool CloseTray() override;
  bool LockTray(bool lock) override;
  void ResetDevice() override;

  // IRecorder.
  bool GetWriterCaps(drivers::WriterCapsRecord* caps) override;
  bool WriteCD(ICD* cd, const WriteSettings* settings) override;
  bool CanCDBeWritten(ICD* cd, const WriteSettings* settings, uint32_t checkFlags) override;
  bool WritePart(uint32_t* writeAddress, IBuffer* buffer) override;
  IBuffer* CreateWriteBuffer(uint32_t bufferBytes, uint32_t blockSize) override;

  // IDevice.
  IModePage* ModeSense(int32_t page, int32_t subpage) override;
  bool ModeSelect(IModePage* page) override;
  IDiscContents* ReadDiscContents() override;
  bool ReadBlocks(void* destination, uint32_t maxBytes, const drivers::ReadBlocksRequest* request,
                  uint32_t* bytesRead, uint32_t* bytesPerSector) override;

  // IMessageSource: the drive is the sender of everything reported on its
  // unit. Kinds outside 0 to 4 are never filtered and cannot be set.
  void SetKindFiltered(MessageKind kind, bool filtered) override;
  bool IsKindFiltered(MessageKind kind) override;
  bool IsMessageFiltered(int32_t code) override;
  void ReportMessage(Operation op, Phase phase, int32_t code, IValueBag* params) override;
  void ReportProgress(ProgressKind kind, int32_t value) override;
  void ReportBuffer(int32_t kind, int32_t value) override;
  bool QueryAbort(ProgressKind kind) override;
  IValueBag* CreateParams() override;

  IRecorder* recorder() { return this; }
  IDevice* device() { return this; }
  IMessageSource* source() { return this; }
  const drivers::DriverDescriptor& descriptor() const { return descriptor_; }
  drivers::DriverHandle* handle() const { return handle_; }

 private:
  friend Ref<Drive> MakeDrive(IManager* manager, IMessageHub* hub,
                              const drivers::DriverDescriptor& descriptor,
                              drivers::DriverHandle* handle);

  Drive(IManager* manager, IMessageHub* hub, const drivers::DriverDescriptor& descriptor,
        drivers::DriverHandle* handle);
  ~Drive() override;

  std::atomic<int32_t> refs_{1};
  // The write buffer kept for the next write.
  Ref<IBuffer> cachedBuffer_;

  drivers::DriverDescriptor descriptor_;
  drivers::DriverHandle* handle_;
  Ref<IManager> manager_;
  Ref<IMessageHub> hub_;
  // Written by the hub when filters change, read on every reporting thread.
  std::array<std::atomic<bool>, kMessageKindCount> filters_{};
};

// Takes references on manager and hub, copies the descriptor and links the
// handle to the copy and to the drive's message source; from then on the
// drive owns the handle. Null (with the handle closed) when no memory is left.
Ref<Drive> MakeDrive(IManager* manager, IMessageHub* hub,
                     const drivers::DriverDescriptor& descriptor, drivers::DriverHandle* handle);

}  // namespace zelk
