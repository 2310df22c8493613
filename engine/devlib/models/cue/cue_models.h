#pragma once

// The ATAPI recorders that write track-at-once through page 05 in a twelve-
// byte MODE SELECT(10), blocks with WRITE(12), and disc-at-once as session-
// at-once by cue sheet. Their classes differ only in a few lettered bodies:
// which speed table the configuration uses, whether a write is sent again
// while the unit is busy with its buffer, how the pregap of the first track
// is written and how the disc is closed. Each class names its bodies in one
// row of data (cue_variants.cpp); every body exists once (cue_recorder.cpp).

#include <cstdint>
#include <span>
#include <string_view>

namespace devlib::cue {

// SetConfig: S1 the standard speed table, S2 the table that keeps 14x and
// 16x off, S3 as S1 but with the pages saved and the speed kept for disc-at-
// once, S4 the table whose slowest code is 1x, S5 page 05 as the unit holds
// it with only the write type changed.
enum class SetConfigBody : uint8_t { S1, S2, S3, S4, S5 };
// Write_1: every body sends a run again while the unit reports its buffer
// busy; B2 silent, B1, B3 and B4 tracing once, B5 tracing each attempt.
enum class WriteBody : uint8_t { B1, B2, B3, B4, B5 };
// WriteTrack: W1 a fresh page, W2 the same with the pages saved, W3 the
// unit's page with the track's fields.
enum class TrackBody : uint8_t { W1, W2, W3 };
// Fixation: F1 close and wait; F2 page 05 first, close, wait; F4 page 05,
// close without waiting, no close at all in a simulation; F5 as F2 on the
// unit's page; Generic the generic recorder's.
enum class FixationBody : uint8_t { F1, F2, F4, F5, Generic };
// PrepareDAO: the page, the cue sheet and what follows it. P1 and P3 write
// the first pregap in runs of ten, P2 in runs of 25, P4 leaves it to the
// unit, P5 has the unit generate it on a WRITE without data.
enum class PrepareBody : uint8_t { P1, P2, P3, P4, P5 };
// EndDAO: E1 one cache flush, E2 two, E3 a timed wait for the unit that ends
// the session by itself, E4 one flush on the Yamaha units.
enum class EndBody : uint8_t { E1, E2, E3, E4 };
// CanLoadTray: always, or only the "CD-Writer" units (a lower-case 't' as the
// seventh product character).
enum class TrayAnswer : uint8_t { Always, WriterT };
// The erase bodies the class offers.
enum class EraseBodies : uint8_t { Both, None, DiscOnly };

struct CueModel {
  std::string_view className;
  SetConfigBody setConfig;
  WriteBody write;
  TrackBody track;
  FixationBody fixation;
  PrepareBody prepare;
  EndBody end;
  TrayAnswer tray;
  EraseBodies erase;
  // The speeds offered when the registry names none, zero-terminated.
  const int32_t* speeds;
};

// The nineteen classes of the family, one row each.
std::span<const CueModel> CueModels();
// The row of a class of the family; null for any other name.
const CueModel* FindCueModel(std::string_view className);

}  // namespace devlib::cue
