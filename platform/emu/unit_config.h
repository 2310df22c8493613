// What one emulated unit is: where it sits on the bus, who it claims to be,
// what it can do, the disc in it, where its image goes and its faults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emu/fault_script.h"
#include "platform/emu/medium_spec.h"

namespace emu {

struct UnitConfig {
  int hostAdapter = 0;
  int target = 0;
  std::string adapterId = "ATAPI";
  int maxTargets = 2;
  int deviceType = 5;
  // A model that the engine's identification table gives to its generic
  // ATAPI recorder driver, so the default unit opens without per-drive
  // settings.
  std::string vendor = "MITSUMI";
  std::string product = "CR-2801TE";
  std::string revision = "1.00";
  std::string dialect = "mmc";               // a name from the dialect table
  std::vector<int> writeSpeeds{1, 2, 4, 8};  // factors of 176 kB/s
  int maxReadSpeed = 24;
  bool loadsTray = true;
  // A reader: its capabilities page (2A) says it writes neither CD-R nor
  // CD-RW.
  bool writesCds = true;
  bool discAtOnce = true;
  bool rawWriting = true;
  bool blockDescriptors = false;  // in MODE SENSE(10) answers, as ATAPI units
  // Older units took a write parameters page whose length byte fell short of
  // the page as long as the list carried the whole page.
  bool lenientPageLength = false;
  // Pages 01 and 05 report the PS bit, as units that keep saved pages do;
  // MODE SELECT refuses the bit either way.
  bool saveablePages = true;
  // Habits of vendor families, which the families' profiles set:
  // The length byte of page 05. Some units keep a page of 0x36 bytes, and
  // classes that copy the unit's page send back that many.
  uint8_t page05Length = 0x32;
  // Session-at-once blocks take their size from the cue sheet's data form;
  // page 05's data block type is not looked at (classes that send the
  // unit's page back leave whatever type it held).
  bool cueBlockSizes = false;
  // The unit makes the first track's pregap only when the host asks for those
  // blocks with a WRITE that carries no data; data before that is refused.
  bool pregapByEmptyWrite = false;
  // The unit closes the session by itself once the last block of the cue
  // sheet is written, busy for `selfFixationSeconds`; no SYNCHRONIZE CACHE
  // or CLOSE is needed.
  bool finishesSession = false;
  int selfFixationSeconds = 30;
  // WRITE(10) carries no address on this unit: the blocks go where the unit
  // stands (the next writable address), whatever the address field says.
  bool write10OwnPosition = false;
  // The Panasonic 7502 tells its write speed factor in a vendor page 20h of
  // MODE SENSE(10), which its class reads instead of page 2A.
  bool vendorSpeedPage = false;
  // The Plextor SCSI units report the first pregap's start (-150) as the
  // next writable address of a blank disc; their class takes it as block 0.
  bool blankAddressAtPregap = false;
  // READ CAPACITY with this vendor control byte (the Ricoh MP6200's 40h)
  // answers the last block a new session may use, where the plain command
  // answers the last block written; 0: the unit has no such byte.
  int capacityControlByte = 0;
  // A SCSI-2 unit: it takes REZERO UNIT, and a READ over blocks not yet
  // written answers blank check (8/00/00) instead of an address out of range;
  // classes for these units count the tracks of an open disc by reading
  // until the blank check.
  bool scsi2 = false;
  // READ TRACK INFORMATION reports the next writable address this many
  // blocks late once the disc holds a track (the Sanyo CRD-R800 units); their
  // class takes the blocks off again.
  int nextWritableOffset = 0;
  // The unit answers its vendor close-track command at once and finishes the
  // track behind it, not ready (2/04/07) for this long; its class waits and
  // asks with TEST UNIT READY before it goes on.
  int trackCloseBusySeconds = 0;
  // The unit can run a test write. One that cannot refuses the vendor image
  // that asks for one (5/26/00); the Sony CDU dialect looks at it.
  bool simulates = true;
  // The unit takes a write-settings page or image that asks for a test
  // write without complaint but keeps the test-write bit cleared, as a unit
  // without simulation that ignores the bit does: what it is then sent is
  // written for real. Every dialect honours it, so a test can prove that a
  // class reads the setting back before its first block.
  bool dropsTestWrite = false;
  // Units told their sub-code areas by the host keep their write settings
  // in vendor mode data, whose whole answer (page 3Fh) is 96 bytes long on
  // the JVC units and 107 on the TEAC units; their classes read the test
  // write bit, data form and speed code at fixed places in it.
  uint8_t areaModeDataLength = 96;
  // Units of the vendor E-command family keep their write parameters in
  // vendor pages and answer E0h-range opcodes, each model its own way: which
  // one this unit is (plasmon, ims521, ims522, hp6020, hp4020, ro1420,
  // panasonic, yamaha100); empty for every other unit.
  std::string ecommandUnit;
  // A unit of that family that writes through page 05 as MMC units do (the
  // TEAC CD-R56S): of the family's own it keeps the speed in vendor page 31h
  // and the reading commands.
  bool writesByPage05 = false;
  MediumSpec medium;
  std::string image;  // base path: <image>.bin, .cue, .state, .log, .subq, .lock
  // The most the .bin may grow to, as on a nearly full disk; 0: no limit.
  uint32_t imageLimitKb = 0;
  bool speedModel = false;
  uint32_t bufferKb = 2048;
  std::vector<FaultRule> faults;
};

// The unit a layer presents when no description file is named: one blank
// 74-minute CD-R at host adapter 0, target 0, keeping no image.
UnitConfig DefaultUnit();

// The description format: a line starting with '#' is a comment; every "[unit]" line opens a
// unit that starts from DefaultUnit(); then "key = value" lines, keys
//   adapter, target, adapter_id, max_targets, device_type, vendor, product,
//   revision, dialect (mmc), write_speeds (factors, e.g. "1 2 4 8"), max_read_speed,
//   load_tray, writes_cds, dao, raw, block_descriptors, lenient_page_length,
//   saveable_pages (yes/no), page05_length, cue_block_sizes, pregap_by_empty_write,
//   finishes_session, self_fixation_seconds, write10_own_position, scsi2,
//   next_writable_offset, track_close_busy_seconds, simulates, drops_test_write,
//   area_mode_data_length (96 or 107), writes_by_page05, ecommand_unit,
//   vendor_speed_page, blank_address_at_pregap, capacity_control_byte (0 to 255),
//   profile (a model class whose units' habits and identity to take),
//   medium (none | cdr74 | cdr80 | kept | saved[:<image base>]), lead_in (mm:ss:ff),
//   image (a path without extension), image_limit_kb (the most the .bin may
//   hold, as on a nearly full disk), speed_model (yes/no), buffer_kb,
//   fault (one rule, see ParseFaultRule; repeat the key for more).
// Relative image paths are taken from `base_dir`.
std::optional<std::vector<UnitConfig>> ParseUnits(std::string_view text,
                                                  const std::string& base_dir, std::string* error);
std::optional<std::vector<UnitConfig>> LoadUnits(const std::string& path, std::string* error);

}  // namespace emu
