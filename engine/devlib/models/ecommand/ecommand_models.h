#pragma once

// The first-generation SCSI recorders that write with vendor commands in the
// E0h range (E2 first writable address, E5 track record, E6 write track, E9
// fixation or track status, E3 fixation, E7 tray, ED track list, EE lead-in
// and lead-out lengths, EA cue sheet) and set their write parameters in
// vendor mode pages. Each class names its bodies in one row of data
// (ecommand_variants.cpp); every body exists once (ecommand_recorder.cpp,
// ecommand_config.cpp, ecommand_dao.cpp).

#include <cstdint>
#include <span>
#include <string_view>

namespace devlib::ecommand {

// GetConfig and SetConfig: each unit keeps its speed and test-write flag at
// its own place in its own pages, so every class has a body of its own.
enum class ConfigBody : uint8_t {
  Plasmon,
  Ims521,
  Ims522,
  Hp6020,
  Hp4020,
  Ricoh,
  Panasonic,
  Yamaha
};
// ReadCDDA: Base (the recorder base's), Ims (READ(10) with the samples
// swapped back), D8 and D4 (the vendor twelve-byte reads).
enum class CddaBody : uint8_t { Base, Ims, D8, D4 };
// SelectTrack: Base, E5 (the unit's record as it stands), E5PlusTwo (its
// length two blocks longer), E5Clearing (the record cleared on a failure).
enum class SelectBody : uint8_t { Base, E5, E5PlusTwo, E5Clearing };
// ReadTOC: Base, Plasmon (session addresses lowered by 150), Ims (the
// session answer rebuilt as a table of sessions).
enum class TocBody : uint8_t { Base, Plasmon, Ims };
// FirstWriteAdress: E2 with the track number and kind (P), with the IMS
// track type (I), with the kind only (Y); E9 track status (Panasonic).
enum class AddressBody : uint8_t { P, I, Y, E9 };
// WriteTrack: E6 with kind and options (P), the IMS configuration then E6
// (I), the same with the track page (R), track status, pages and E2
// (Panasonic).
enum class TrackBody : uint8_t { P, I, R, Panasonic };
// Write_1: WRITE(10) with its address (W10), WRITE(10) without one and the
// samples byte-swapped from the swap-from address on (Ims), WRITE(6) with
// every audio block swapped (Write6Swapped) or as it is (Write6), WRITE(10)
// sent again also while the unit answers sense key 9 (W10Busy). Each sends
// the run again while the unit answers "long write in progress".
enum class WriteBody : uint8_t { W10, Ims, Write6Swapped, Write6, W10Busy };
// Flush: SYNCHRONIZE CACHE (F); the IMS units answer additional sense 34h
// when their cache holds nothing (Ims).
enum class FlushBody : uint8_t { F, Ims };
// Fixation: E9 with kind and mode (P), E9 skipped in a test write (R), E9
// with the open bit (Y), E3 (Panasonic).
enum class FixationBody : uint8_t { P, R, Y, E3 };
// PrepareDAO/EndDAO: None (no disc-at-once), Ed (track list, host-written
// lead-in, first pregap and lead-out, with the IMS swap-from address), EdRicoh
// (the same without it), Ea (cue sheet, the unit writes lead-in and lead-out).
enum class DaoBody : uint8_t { None, Ed, EdRicoh, Ea };

struct ECommandModel {
  std::string_view className;
  ConfigBody config;
  CddaBody cdda;
  SelectBody select;
  TocBody toc;
  AddressBody address;
  TrackBody track;
  WriteBody write;
  FlushBody flush;
  FixationBody fixation;
  DaoBody dao;
  // E7 tray commands instead of the base's.
  bool e7Tray;
  bool loadsTray;
  // Free blocks from READ CAPACITY less the first writable address.
  bool freeFromCapacity;
  // The IMS reading of the last session's start.
  bool imsSessionStart;
  // The registry's WriteSpeed list first, or always the class's own.
  bool registrySpeeds;
  // The pause field set to 2 at construction, stored and reported by the
  // configuration (the HP units).
  bool pauseField;
  bool capabilityFlag67;
  // -1 keeps the recorder base's answer.
  int32_t maxReadSpeed;
  // The speeds offered, zero-terminated.
  const int32_t* speeds;
};

// The eight classes of the family, one row each.
std::span<const ECommandModel> ECommandModels();
// The row of a class of the family; null for any other name.
const ECommandModel* FindECommandModel(std::string_view className);

}  // namespace devlib::ecommand
