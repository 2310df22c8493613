// Writing the new sessions of a planned disc to the medium in one recorder,
// track-at-once or disc-at-once, on the caller's thread: the layout is checked
// again, speed and simulation are set, each track or session is prepared
// through the recorder's driver, every track stream is backed with silence,
// a page-locked ring is filled ahead of the recorder by its own thread, and
// whole blocks go out at raised priority while progress, buffer fill and coded
// messages reach the client, which is asked after every block whether to stop.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/drivers/driver_descriptor.h"
#include "engine/write/disc_check.h"
#include "zelk/ibuffer.h"
#include "zelk/idisc.h"
#include "zelk/ievents.h"
#include "zelk/write_settings.h"

namespace zelk {

// The state of one write on one recorder: the recorder is its message source
// (also handed to the buffers and streams made here), its driver and the
// write buffer it keeps for reuse between tracks of one write.
class WriteProcess {
 public:
  WriteProcess(IMessageSource* source, const drivers::DriverDescriptor& descriptor,
               drivers::DriverHandle* handle, Ref<IBuffer>& cachedBuffer)
      : source_(source), descriptor_(descriptor), handle_(handle), cachedBuffer_(cachedBuffer) {}

  // Unlocks the tray on every way out; opens it at the end of a write that
  // got past the checks unless noEject is set. A write whose steps all went
  // through still fails when the unit reports a disc other than the one
  // written. The recorder keeps no buffer afterwards.
  bool WriteCD(ICD* cd, const WriteSettings* settings);

  // Writes every block the buffer will hand out from *writeAddress on,
  // advancing it.
  bool WritePart(uint32_t* writeAddress, IBuffer* buffer);

  // A ring of bufferBytes worth of whole blocks, reusing the kept buffer when
  // its block size matches; null when the ring cannot hold more than one
  // block write's worth or its memory is not available.
  Ref<IBuffer> CreateWriteBuffer(uint32_t bufferBytes, uint32_t blockSize);

 private:
  bool WriteSessionsTrackAtOnce(ICD* cd, const WriteSettings& settings, int32_t first);
  bool WriteTracks(ISession* session, const WriteSettings& settings, bool lastSession);
  bool WriteTrack(ITrack* track, const WriteSettings& settings, bool lastSession);
  bool WriteSessionsDiscAtOnce(ICD* cd, const WriteSettings& settings, int32_t first);
  bool QueueSession(ISession* session, IBuffer* buffer);
  bool WriteQueuedSession(ISession* session, const WriteSettings& settings, IBuffer* buffer);
  bool StartFilling(IBuffer* buffer);
  void PlaceSessionTracks(ISession* session);
  bool CheckDisc(ICD* cd, const WriteSettings& settings, int32_t first);
  void Finish(ICD* cd, const WriteSettings& settings, bool ok);
  // "WriteCD: Speed:..." with the factor the unit was told last.
  void ReportWriteSettings(const WriteSettings& settings);
  void UnlockTray();
  void ResetDevice();

  IMessageSource* source_;
  const drivers::DriverDescriptor& descriptor_;
  drivers::DriverHandle* handle_;
  Ref<IBuffer>& cachedBuffer_;
  // Set from the first block of a session on: "Recording CD" once a session.
  bool started_ = false;
  uint64_t bytesWritten_ = 0;
  uint64_t totalBytes_ = 0;
  // What the write settings line said.
  uint16_t speedNamed_ = 0;
  bool multisession_ = false;
  bool finalized_ = false;
  // Where each track of this write went: the address the driver gave it in
  // track-at-once, the layout's in disc-at-once.
  std::vector<PlacedTrack> placed_;
};

}  // namespace zelk
