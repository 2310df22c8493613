#pragma once

// The SCSI recorders that take their write parameters from page 05 in a
// MODE SELECT(10) list, set the speed with SET CD SPEED, write blocks with
// WRITE(10) and disc-at-once by cue sheet. Their classes differ in a few
// lettered bodies: where the configuration comes from (the unit's pages, or
// what the host set last), how a speed code becomes a factor, what a track's
// page is followed by, whether a write goes again while the unit's buffer is
// busy, how the disc is closed. Each class names its bodies in one row of
// data (page5_variants.cpp); every body exists once (page5_recorder.cpp,
// page5_bodies.cpp).

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/devlib/models/reported_write_speeds.h"

namespace devlib::page5 {

// GetConfig: G1 page 05 behind a block descriptor in MODE SENSE(10), the
// speed from page 2A; G2 page 05 right behind the header over what the host
// set last; G3 as G2 on its own (the JVC units); G4 what the host set last,
// no command.
enum class ConfigReadBody : uint8_t { G1, G2, G3, G4 };
// SetConfig: S1 page, then the speed through SetSpeed; S2 the speed, then the
// page; S3 as S2 keeping the record, with a fixed pause; S4 as S2 with the JVC
// speed table; S5 the record kept, no command.
enum class ConfigWriteBody : uint8_t { S1, S2, S3, S4, S5 };
// The speed table S1 sends a speed code by (Generic or Standard); S2 and S3
// always take the Standard table.
// SetSpeed: Shared (SET CD SPEED of the factor, 177 kB/s each), Base (through
// the configuration, as every unit without its own body).
enum class SpeedBody : uint8_t { Shared, Base };
// FirstWriteAdress: the unit's next writable address; Traced (JVC); Less75
// (the Sanyo units report it 75 blocks late, except on a blank disc).
enum class AddressBody : uint8_t { Plain, Traced, Less75 };
// WriteTrack: W1 REZERO, the page, the track information read; W1Traced the
// same with the JVC traces; W2 the disc information read twice, the page and
// the track's speed again.
enum class TrackBody : uint8_t { W1, W1Traced, W2 };
// Write_1: P1 once, ended in the background; P2 and P4 waited for and sent
// again while the unit's buffer is busy; P3 and P5 the same, then READ BUFFER
// CAPACITY. (P5 sent its blocks once; like every write the unit answers
// "long write in progress", they were not taken and go again.)
enum class WriteBody : uint8_t { P1, P2, P3, P4, P5 };
// Flush: C1 SYNCHRONIZE CACHE; C2 the same and ten seconds for the unit.
enum class FlushBody : uint8_t { C1, C2 };
// Fixation: X1 close and wait for ready; X2 close without a wait, nothing at
// all in a simulation.
enum class FixationBody : uint8_t { X1, X2 };
// PrepareDAO: D1 page, cue sheet, the first pregap from the host; D2 the same
// with the disc information and the speed again; D3 as D2 with the first
// pregap made by the unit.
enum class PrepareBody : uint8_t { D1, D2, D3 };

struct Page5Model {
  std::string_view className;
  ConfigReadBody getConfig;
  ConfigWriteBody setConfig;
  SpeedTable speedTable;
  SpeedBody setSpeed;
  AddressBody address;
  TrackBody track;
  WriteBody write;
  FlushBody flush;
  FixationBody fixation;
  PrepareBody prepare;
  // kB/s a factor in page 2A, as G2 divides the unit's current write speed.
  uint16_t speedDivisor;
  // The code G1 reports for a unit that shows 255x (its fastest); 0 for none.
  uint8_t fastestCode;
  bool erases;
  // The speeds offered when the registry names none, zero-terminated.
  const int32_t* speeds;
};

// The eight classes of the family, one row each.
std::span<const Page5Model> Page5Models();
// The row of a class of the family; null for any other name.
const Page5Model* FindPage5Model(std::string_view className);

}  // namespace devlib::page5
