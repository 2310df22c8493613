#pragma once

// Command bodies of the SCSI recorders that take their write parameters from
// page 05 and write disc-at-once by cue sheet. The page-05 classes of this
// folder use them, and so do the TEAC units that write like them: a class
// passes itself and the few fields of its own that a body reads or sets.
// Bodies that ask for the configuration call the class's own GetConfig, and
// the first pregap goes through the class's own Write_1.

#include <cstdint>
#include <string_view>

#include "engine/devlib/cw_config.h"
#include "engine/devlib/cw_layout.h"
#include "engine/devlib/scsi_device.h"

namespace devlib {

// The family's SET CD SPEED: the unit's fastest read speed and a write speed
// of `factor` times `kbpsPerFactor` kB/s; factor 99 asks for the unit's
// fastest write speed. True when the unit took it.
bool SendWriteSpeed(ScsiDevice& unit, uint16_t factor, uint16_t kbpsPerFactor = 177);

// Page 05 for track-at-once in a 60-byte MODE SELECT(10) list.
struct TrackAtOncePage {
  bool testWrite = false;
  // Byte 3 of the page: multi-session and track mode, 0xC4 for data (next
  // session allowed, track mode 4), 0 for audio.
  uint8_t trackMode = 0xC4;
  uint8_t blockType = 0;
  uint8_t sessionFormat = 0;
  uint16_t pauseFrames = 0;
};
// The page of a track: kind 4 is audio, else data of `mode` 1 to 3.
TrackAtOncePage TrackPageOf(uint8_t kind, uint8_t mode, uint8_t track, bool testWrite,
                            uint16_t pauseFrames);
uint16_t SendTrackAtOncePage(ScsiDevice& unit, const TrackAtOncePage& page);

// The factor a speed code stands for when a track is written: the code's own
// factor; with no speed known, the one the user chose (or the unit's fastest).
uint16_t TrackSpeedFactor(uint16_t code, uint16_t chosen);

// READ TRACK INFORMATION of the invisible track; its next writable address,
// or -1 when the unit cannot tell.
int32_t ReadNextWritableAddress(ScsiDevice& unit);

// While a session's tracks are being written (a track counter that is not 0)
// the address the class remembered, without a command; else the unit's.
int32_t NextWritableAddressInSession(ScsiDevice& unit, int16_t trackCounter,
                                     int32_t rememberedAddress);

// WRITE(10) of `count` blocks from the transfer buffer, once; the status.
uint16_t WriteBlocksOnce(ScsiDevice& unit, uint32_t lba, uint32_t count, uint16_t blockSize);

// SYNCHRONIZE CACHE; the status, so that blocks the unit could not put on the
// disc fail the track.
uint16_t SynchronizeCache(ScsiDevice& unit);

// CLOSE TRACK/SESSION of the session, then TEST UNIT READY every 20 seconds
// until the unit is ready, for at most kCloseReadyMinutes. The status of the
// close, or of the last TEST UNIT READY when the unit never became ready.
inline constexpr uint32_t kCloseReadyMinutes = 10;
uint16_t CloseSessionAndWait(ScsiDevice& unit, uint8_t lastTrack);

// How a class prepares session-at-once writing.
struct SessionAtOnceBody {
  // The class's name for the traces.
  std::string_view className;
  // The disc information is read twice first, and the speed sent again
  // after the page (units that lose both when the page changes).
  bool discInformationAndSpeed = false;
  // Page 05 of 0x36 bytes in a 64-byte list instead of 0x32 in 60.
  bool longPage = false;
  // The host writes the first track's pregap as silence (else the unit
  // makes it, and the cue sheet says so).
  bool hostPregap = true;
};

// Page 05 for session-at-once, the cue sheet of the layout (each track's
// index 1 at the absolute time of its layout start) and, where the host
// writes it, the first pregap of 150 silent blocks in runs of ten through
// the class's Write_1. False when the layout has no track or any step fails.
bool PrepareSessionAtOnce(ScsiDevice& unit, CwLayout& layout, const SessionAtOnceBody& body);

// The end of a session-at-once write: the cached blocks flushed; false when
// the unit could not.
bool EndSessionAtOnce(ScsiDevice& unit);

// The configuration of units that hold page 05 behind a block descriptor in
// MODE SENSE(6) and a speed in vendor page 31h: block size, test write and
// medium type from page 05, the speed code from page 31h, and `pause` as the
// pause.
uint16_t ReadConfigBehindDescriptor(ScsiDevice& unit, uint16_t pause, CwConfig& config,
                                    std::string_view className);

// Sends such a unit the speed in page 31h and the block size and test write
// in page 05, both behind a block descriptor in MODE SELECT(6); `pause`
// keeps the configuration's pause. The status of the page-05 list.
uint16_t SendConfigBehindDescriptor(ScsiDevice& unit, uint16_t& pause, const CwConfig& config,
                                    std::string_view className);

// The track-at-once page of a track (kind 4 audio, else data of `mode` 1 to
// 3) behind a block descriptor of the track's block size, in MODE SELECT(6),
// after REZERO UNIT and the class's GetConfig for the test-write state; then
// READ TRACK INFORMATION for the trace. A refused page is the result, so a
// simulation the unit did not take is never written for real; else the
// status of the track information.
uint16_t SendTrackPageBehindDescriptor(ScsiDevice& unit, uint8_t kind, uint8_t mode, uint8_t track,
                                       std::string_view className);

}  // namespace devlib
