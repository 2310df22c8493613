#pragma once

// The JVC and TEAC SCSI recorders, on which the host lays out the sub-code
// itself: before blocks are written it announces every area of the disc
// (SetLimits, then SetSubcode with the P flag, CTL/ADR, track and index of
// that area), and it sends the table of contents when a session is closed or
// a disc is laid out. The classes differ in a few lettered bodies: the shape
// of their vendor mode data, how a write run says it is the last, what a
// flush does and how disc-at-once is prepared and ended. Each class names its
// bodies in one row of data (jvc_teac_variants.cpp); every body exists once
// (jvc_teac_recorder.cpp).

#include <cstdint>
#include <span>
#include <string_view>

namespace devlib {

// GetConfig: GJ the 96-byte JVC mode data (speed code 2 read as 4x), GJ6 the
// same with speed code 2 read as 6x, GT the 107-byte TEAC mode data, GT55 the
// same with its data form read.
enum class JvcTeacGetBody : uint8_t { GJ, GJ6, GT, GT55 };
// SetConfig: SJ the JVC mode data sent back whole, SJ20 three vendor pages
// (21h test write, 22h data form, 31h speed), ST pages 21h and 31h, ST55 two
// short lists of its own without reading the unit first.
enum class JvcTeacSetBody : uint8_t { SJ, SJ20, ST, ST55 };
// WriteTrack: W, or W after the two EC commands of the TEAC CD-R55S.
enum class JvcTeacTrackBody : uint8_t { W, EcThenW };
// Write_1: PJ traced, PT untraced, both marking the run that ends the track
// as the last; P55 marks only the runs the caller says are the last.
enum class JvcTeacWriteBody : uint8_t { PJ, PT, P55 };
// Flush: FJ a long fixed wait, then E1; FT E1, E4 and the mode data read
// back; F55 the two run-out blocks written by the host, then E1.
enum class JvcTeacFlushBody : uint8_t { FJ, FT, F55 };
// PrepareDAO and EndDAO: D/E with a post-gap area and the class's flush at
// the end, D55/E55 without, ended by one cache flush.
enum class JvcTeacDaoBody : uint8_t { D, D55 };
// Load: E7 (vendor load), START STOP UNIT, or the base body.
enum class JvcTeacLoadBody : uint8_t { E7, StartStop, Base };

struct JvcTeacModel {
  std::string_view className;
  JvcTeacGetBody getConfig;
  JvcTeacSetBody setConfig;
  JvcTeacTrackBody track;
  JvcTeacWriteBody write;
  JvcTeacFlushBody flush;
  JvcTeacDaoBody dao;
  JvcTeacLoadBody load;
  // Whether BLANK erases the whole disc (the JVC XR-W2042 units).
  bool erases;
  // The class's speeds are offered whatever the registry's WriteSpeed says;
  // otherwise only when it names none.
  bool ownSpeedsAlways;
  int32_t maxReadSpeed;
  // The speeds offered, zero-terminated.
  const int32_t* speeds;
};

std::span<const JvcTeacModel> JvcTeacModels();
// The row of a class of the family; null for any other name.
const JvcTeacModel* FindJvcTeacModel(std::string_view className);

}  // namespace devlib
