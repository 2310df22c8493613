// The driver adapter: the entries of the driver descriptors that turn the
// engine's recorder operations into calls of the device library's recorder
// interface, with the helpers they share.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/drivers/driver_descriptor.h"
#include "engine/drivers/driver_handle.h"

namespace drivers {

// Settings value that carries the unit's driver number into Open.
inline constexpr const char* kDriverNumberSetting = "CWDEVICENR";

// Entries of every writing descriptor.
DriverHandle* Open(uint16_t hostAdapter, uint16_t target, zelk::IManager* manager,
                   zelk::IValueBag* settings);
void Close(DriverHandle* handle);
bool GetWriterCaps(DriverHandle* handle, WriterCapsRecord* caps);
bool GetCapabilityFlag(DriverHandle* handle, WriterCapsRecord* caps);
bool GetDeviceInfo(DriverHandle* handle, DeviceInfoRecord* info);
// The configuration path needs nothing per session.
bool SetTrackAtOnceAtOnce(DriverHandle* handle, zelk::ISession* session,
                          const zelk::WriteSettings* settings);
bool WaitUntilReady(DriverHandle* handle, uint32_t timeoutMs);
bool OpenTray(DriverHandle* handle);
bool CloseTray(DriverHandle* handle);
bool LockTray(DriverHandle* handle, uint8_t lock);
bool ReadBlocks(DriverHandle* handle, void* destination, uint32_t maxBytes,
                const ReadBlocksRequest* request, uint32_t* bytesRead, uint32_t* bytesPerSector);
uint8_t* GetDataBuffer(DriverHandle* handle);
void ResetDevice(DriverHandle* handle);

// The identity-only descriptor's Open: a plain SCSI recorder object, no
// settings read, the trace hook left alone.
DriverHandle* OpenDefault(uint16_t hostAdapter, uint16_t target, zelk::IManager* manager,
                          zelk::IValueBag* settings);

// The next writable address for a track of this engine track type and
// number, as the unit answers it: -150 on a blank disc, -1 when it cannot
// say, which is reported as a failure.
int32_t NextWritableAddress(DriverHandle* handle, int32_t trackType, int32_t trackNumber);

// Entries of the write path, the track objects and the disc contents.
int32_t GetNextWritableAddress(DriverHandle* handle, zelk::ITrack* track);
bool SetSpeedAndSimulation(DriverHandle* handle, zelk::ICD* cd,
                           const zelk::WriteSettings* settings);
bool SetTrackParameters(DriverHandle* handle, zelk::ITrack* track,
                        const zelk::WriteSettings* settings, uint8_t lastSession,
                        uint32_t* reservedOut, uint32_t* writeAddress);
bool FlushCache(DriverHandle* handle, zelk::ITrack* track, const zelk::WriteSettings* settings,
                uint8_t lastSession, uint32_t reserved, uint32_t writeAddress);
bool PrepareDiscAtOnce(DriverHandle* handle, zelk::ISession* session,
                       const zelk::WriteSettings* settings);
bool EndDiscAtOnce(DriverHandle* handle, zelk::ISession* session);
bool CloseSession(DriverHandle* handle, zelk::ISession* session);
bool WriteBlocks(DriverHandle* handle, uint32_t lba, uint32_t count, uint32_t blockSize,
                 uint8_t moreData);
// Takes "long write in progress" as the completion of a block write.
bool WriteBlocksTolerant(DriverHandle* handle, uint32_t lba, uint32_t count, uint32_t blockSize,
                         uint8_t moreData);
// The same two for blocks that lie at `data`: the device sends them from
// there (devlib::LentDataOut).
bool WriteBlocksFrom(DriverHandle* handle, const uint8_t* data, uint32_t lba, uint32_t count,
                     uint32_t blockSize, uint8_t moreData);
bool WriteBlocksFromTolerant(DriverHandle* handle, const uint8_t* data, uint32_t lba,
                             uint32_t count, uint32_t blockSize, uint8_t moreData);
uint32_t GetFreeBlocks(DriverHandle* handle);
zelk::IDiscContents* ReadDiscContents(DriverHandle* handle);

// "" for -1; "DEFAULTDRV" for the numbers without a model of their own and
// for numbers outside the table; else the model's name.
std::string_view DriverModelName(int driver);

// The device library's track kind (4 audio, 0 data) and mode (1, 2, 15 audio)
// of an engine track type; -1 for types it cannot write.
int32_t TrackTypeToCwTrackKind(DriverHandle* handle, int32_t trackType);
int32_t TrackTypeToCwMode(DriverHandle* handle, int32_t trackType);

// Bytes per sector that a READ CD of this sector type and these fields
// returns; 0 for an unknown type without C2 fields.
uint32_t ReadCdBytesPerSector(const ReadBlocksRequest& request);

}  // namespace drivers
