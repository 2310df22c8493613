#pragma once

// The raw disc-at-once recorders as data: each class is the family's
// recorder with its row of bodies, so a body exists once however many
// classes use it.

#include <cstdint>
#include <string_view>

namespace devlib {

// SetConfig and GetConfig: Own keeps the record the host gave and sends a
// fresh page 05; Atapi (the HP units) keeps the record too but reads it back
// from the unit and sends the unit's page as the generic recorder does.
enum class RawConfigBody : uint8_t { Own, Atapi };
// WriteTrack: Fresh page 05 (audio with the next-session bits), FreshPlain
// (audio with the track mode byte 0, the Philips CDD3600 units), Atapi (the
// generic body), AtapiAfterDiscInfo (the generic body after two readings of
// the disc information, which the HP units need to settle).
enum class RawTrackBody : uint8_t { Fresh, FreshPlain, Atapi, AtapiAfterDiscInfo };
// Fixation: Close (close, then wait), Cyber (page 05 in the twelve-byte
// packet first, simulated without closing), Waitec (no wait after the
// close), Timed (a fixation takes at least 190 seconds), Immediate (the close
// with the immediate bit, simulated without closing), Atapi (generic).
enum class RawFixationBody : uint8_t { Close, Cyber, Waitec, Timed, Immediate, Atapi };
// PrepareDAO: Plain, or Diagnostic (the HP units are walked through their
// status reports and loaded once more before raw writing).
enum class RawPrepareBody : uint8_t { Plain, Diagnostic };

struct RawModel {
  std::string_view className;
  RawConfigBody config;
  RawTrackBody track;
  RawFixationBody fixation;
  RawPrepareBody prepare;
  // Twice: READ TRACK INFORMATION goes out twice, the first answer only
  // traced (the Philips CDD3600 answers the first one with stale numbers).
  bool firstAddressTwice;
  bool erases;
  uint16_t dataBlockSize;
  uint16_t mode2BlockSize;
  // The speeds offered when the registry names none, zero-terminated.
  const int32_t* speeds;
};

// The row of a class of the family; null for any other name.
const RawModel* FindRawModel(std::string_view className);

}  // namespace devlib
