/*
 * Plays a group of SCSI recorders that take their own opcodes and mode pages, each described by
 * one row of a model table. The first command picks the row named by the unit's configuration;
 * each command is then checked for shape, where needed for readiness, and answered here or handed
 * on to the core. Mode pages sent by the host set speed, test write and block length, which the
 * later writes obey. Track-at-once goes in order: announce a track, write its blocks, flush to end
 * it, fixate the session. Disc-at-once instead lays out a track list or a cue sheet first, and the
 * writes then follow that layout.
 */
#include "platform/emu/dialects/ecommand.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/emu/bytes.h"
#include "platform/emu/cue_sheet.h"
#include "platform/emu/dialects/ricoh_track_list.h"
#include "platform/emu/mmc_commands.h"
#include "platform/emu/profiles.h"

namespace emu {

namespace {

constexpr size_t kDescriptorBytes = 8;
constexpr size_t kCueEntryBytes = 8;
constexpr uint32_t kTrackRecordBytes = 19;
constexpr uint8_t kAllPages = 0x3F;

// A vendor page as the unit keeps it: its code and its length byte.
struct VendorPage {
  uint8_t code;
  // Counts the bytes after the two-byte page header, so a length of 6 is kept as 8 bytes.
  uint8_t length;
};

// Where the unit reads its write speed: not at all (the CDD521 writes at
// single speed), a factor, a factor in the high nibble, or a speed code
// (0, 1, 2 for single, double, quadruple) in the high nibble.
enum class SpeedField : uint8_t { Single, Factor, HighNibbleFactor, HighNibbleCode };
// How the unit's write commands address their blocks.
enum class WriteForm : uint8_t { Addressed10, Unaddressed10, Six };
// None hands EAh, EDh and EEh on to the core. TrackList answers EDh and EEh. CueSheet answers EAh
// and, once a sheet is held, changes what E6h and WRITE(10) do.
enum class DaoForm : uint8_t { None, TrackList, CueSheet };

struct UnitModel {
  // Matched exactly against the ecommandUnit of the unit's configuration.
  std::string_view name;
  // Pages in the order of an all-pages answer.
  std::span<const VendorPage> pages;
  // Byte positions count from the page code, so 2 is the first byte after the header. The page
  // must be among the model's pages and the position inside it, because the lookups do not check
  // for a missing one.
  uint8_t speedPage, speedByte;
  SpeedField speed;
  // Test write is on when any bit under the mask is set. It may share a byte with the speed, as on
  // ro1420, where 21h in byte 3 of page 31h means double speed with test write.
  uint8_t testPage, testByte, testMask;
  WriteForm write;
  // The host sends audio samples high byte first.
  bool swapsAudio;
  // E9h is the track status, E2h writes a track, E3h fixates.
  bool panasonicOpcodes;
  DaoForm dao;
  // The unit takes as many bytes of a MODE SELECT as its command block
  // says, whatever more the host offers (the Plasmon class sends its whole
  // mode answer back).
  bool selectTakesCdbLength;
  // READ CAPACITY with bit 1 of byte 8 reports the recordable area.
  bool capacityOfArea;
  // The twelve-byte vendor CD-DA read (D8h, D4h), or 0.
  uint8_t cddaOpcode;
};

// Each all-pages answer is as long as its class reads it, the fields at the
// places it reads them (header and block descriptor first).
constexpr VendorPage kPlasmonPages[] = {
    {0x20, 30}, {0x21, 24}, {0x23, 6}, {0x30, 198}, {0x3E, 195}};
constexpr VendorPage kImsPages[] = {{0x23, 6}};
constexpr VendorPage kHpPages[] = {{0x20, 86}, {0x23, 6}, {0x21, 14}, {0x30, 190}, {0x3E, 187}};
// A ten-byte MODE SENSE for all pages gives 36 bytes here: 8 of header, 8 of block descriptor, 4
// for page 31h and 16 for page 21h.
constexpr VendorPage kRicohPages[] = {{0x31, 2}, {0x21, 14}};
constexpr VendorPage kPanasonicPages[] = {{0x24, 10}, {0x30, 34}, {0x20, 2}, {0x3E, 38}, {0x23, 2}};
constexpr VendorPage kYamahaPages[] = {{0x20, 54}, {0x31, 10}, {0x32, 6}, {0x3E, 165}};

using S = SpeedField;
using W = WriteForm;
using D = DaoForm;

// The values follow the field order of UnitModel. The two HP rows are alike but for the name;
// those units differ only in what their configuration functions set.
constexpr UnitModel kUnits[] = {
    {"plasmon", kPlasmonPages, 0x23, 2, S::Factor, 0x23, 3, 0xFF, W::Addressed10, false, false,
     D::None, true, false, 0},
    {"ims521", kImsPages, 0x23, 2, S::Single, 0x23, 3, 0xFF, W::Unaddressed10, true, false, D::None,
     false, false, 0},
    {"ims522", kImsPages, 0x23, 2, S::Factor, 0x23, 3, 0xFF, W::Unaddressed10, true, false,
     D::TrackList, false, false, 0},
    {"hp6020", kHpPages, 0x23, 2, S::Factor, 0x23, 3, 0xFF, W::Unaddressed10, true, false,
     D::TrackList, false, false, 0},
    {"hp4020", kHpPages, 0x23, 2, S::Factor, 0x23, 3, 0xFF, W::Unaddressed10, true, false,
     D::TrackList, false, false, 0},
    {"ro1420", kRicohPages, 0x31, 3, S::HighNibbleFactor, 0x31, 3, 0x01, W::Six, true, false,
     D::TrackList, false, true, 0xD8},
    {"panasonic", kPanasonicPages, 0x20, 2, S::Factor, 0x23, 3, 0x02, W::Six, false, true, D::None,
     false, false, 0xD4},
    {"yamaha100", kYamahaPages, 0x31, 3, S::HighNibbleCode, 0x31, 3, 0x0F, W::Addressed10, false,
     false, D::CueSheet, false, false, 0xD8},
};

// The result points into the constant table, so it stays valid for the whole run.
const UnitModel* FindUnit(std::string_view name) {
  for (const UnitModel& unit : kUnits) {
    if (unit.name == name)
      return &unit;
  }
  return nullptr;
}

// Holds one unit's state from command to command. The mode pages are the only record of speed and
// test write; the disc and the cue sheet belong to the Unit and are looked up afresh by each
// command.
class ECommandUnit final : public Dialect {
 public:
  bool Execute(Unit& u, Command& c) override {
    // The factory gets no unit, so the model can be chosen only when the first command brings one.
    // If the name is unknown, every command goes on to the core.
    if (!model_ && !Load(u))
      return false;
    switch (c.cdb[0]) {
      case 0x15:
      case 0x55:
        // Mode commands skip the readiness check, so the host can read and set the pages whatever
        // state the disc is in. A refused command still returns true: it has been answered, with
        // an error.
        if (Accept(u, c, c.cdb[0] == 0x55 ? 10 : 6, DataDirection::Out))
          ModeSelect(u, c);
        return true;
      case 0x1A:
      case 0x5A:
        if (Accept(u, c, c.cdb[0] == 0x5A ? 10 : 6, DataDirection::In))
          ModeSense(u, c);
        return true;
      // One opcode with two meanings: the Panasonic unit begins a track, audio when byte 3 is
      // zero, and the others report the first writable address.
      case 0xE2:
        if (Accept(u, c, 10, DataDirection::In) && Ready(u, c))
          model_->panasonicOpcodes ? BeginTrack(u, c, c.cdb[3] == 0) : FirstWritable(u, c);
        return true;
      case 0xE3:
        if (!model_->panasonicOpcodes)
          return false;
        if (Accept(u, c, 10, DataDirection::None) && Ready(u, c))
          Fixate(u, c, c.cdb[8] & 0x01);
        return true;
      case 0xE5:
        if (Accept(u, c, 10, DataDirection::In) && Ready(u, c))
          TrackRecord(u, c);
        return true;
      case 0xE6:
        if (Accept(u, c, 10, DataDirection::Out) && Ready(u, c))
          WriteTrackCommand(u, c);
        return true;
      // No readiness check here either, so that the tray can be moved without a usable disc.
      case 0xE7:
        if (Accept(u, c, 10, DataDirection::None))
          Tray(u, c);
        return true;
      // On the units without the Panasonic opcodes E9h fixates, and the bit that leaves the disc
      // open is bit 3 of byte 8; the Panasonic E3h has it in bit 0.
      case 0xE9:
        if (model_->panasonicOpcodes) {
          if (Accept(u, c, 10, DataDirection::In) && Ready(u, c))
            TrackStatus(u, c);
        } else if (Accept(u, c, 10, DataDirection::None) && Ready(u, c)) {
          Fixate(u, c, c.cdb[8] & 0x08);
        }
        return true;
      case 0xED:
      case 0xEE:
        if (model_->dao != DaoForm::TrackList)
          return false;
        if (c.cdb[0] == 0xEE) {
          if (Accept(u, c, 10, DataDirection::In) && Ready(u, c))
            TrackListSession::BufferInformation(u, c);
        } else if (Accept(u, c, 10, DataDirection::Out) && Ready(u, c)) {
          TrackList(u, c);
        }
        return true;
      case 0xEA:
        if (model_->dao != DaoForm::CueSheet)
          return false;
        if (Accept(u, c, 10, DataDirection::Out) && Ready(u, c))
          CueSheet(u, c);
        return true;
      case 0x2A:
        if (model_->write == WriteForm::Six)
          return false;
        if (Accept(u, c, 10, DataDirection::Out) && Ready(u, c))
          Write10(u, c);
        return true;
      // A block count of zero in the six-byte command stands for 256 blocks, as SCSI defines it.
      case 0x0A:
        if (model_->write != WriteForm::Six)
          return false;
        if (Accept(u, c, 6, DataDirection::Out) && Ready(u, c))
          WriteBlocks(u, c, std::nullopt, c.cdb[4] == 0 ? 256 : c.cdb[4]);
        return true;
      case 0x35:
        if (Accept(u, c, 10, DataDirection::None) && Ready(u, c))
          SynchronizeCache(u, c);
        return true;
      // The length tells audio from data: ten blocks with a buffer of 23520 bytes are answered
      // here, while ten blocks with 20480 bytes are data and go on to the core.
      case 0x28:
        // Audio blocks read whole come in the unit's own sample order.
        if (!model_->swapsAudio || Get16(c.cdb + 7) == 0 ||
            c.length != uint64_t{Get16(c.cdb + 7)} * kSectorBytes)
          return false;
        if (Accept(u, c, 10, DataDirection::In) && Ready(u, c))
          ReadAudio(u, c, static_cast<int32_t>(Get32(c.cdb + 2)), Get16(c.cdb + 7), true);
        return true;
      case 0xD4:
      case 0xD8:
        // A model without such a read has 0 here, which matches neither opcode, so both are handed
        // on.
        if (c.cdb[0] != model_->cddaOpcode)
          return false;
        if (Accept(u, c, 12, DataDirection::In) && Ready(u, c))
          ReadAudio(u, c, static_cast<int32_t>(Get32(c.cdb + 2)),
                    static_cast<int32_t>(Get32(c.cdb + 6)), false);
        return true;
      case 0x25:
        if (!model_->capacityOfArea || !(c.cdb[8] & 0x02))
          return false;
        if (Accept(u, c, 10, DataDirection::In) && Ready(u, c))
          CapacityOfArea(u, c);
        return true;
      default:
        return false;
    }
  }

 private:
  // Builds the pages with zeroed contents and then sets the speed byte. Runs once, as model_ stays
  // set afterwards.
  bool Load(Unit& u) {
    model_ = FindUnit(u.config().ecommandUnit);
    if (!model_)
      return false;
    for (const VendorPage& spec : model_->pages) {
      // The two header bytes are kept with the page so that MODE SENSE can copy it out whole:
      // Ricoh's page 31h starts as 31 02 00 00.
      std::vector<uint8_t> page(spec.length + 2u, 0);
      page[0] = spec.code;
      page[1] = spec.length;
      pages_[spec.code] = std::move(page);
    }
    // Single speed, no test write, until the host says otherwise.
    uint8_t& speed = pages_[model_->speedPage][model_->speedByte];
    // 10h is factor 1 and 00h is code 0, both single speed. Both leave the low nibble clear, where
    // the models with a nibble speed keep their test write bits.
    speed = model_->speed == SpeedField::HighNibbleFactor ? 0x10
            : model_->speed == SpeedField::HighNibbleCode ? 0x00
                                                          : 1;
    return true;
  }

  // A longer command block than needed passes, a shorter one is refused. The direction matters
  // only when data is attached; how much data there must be is left to the handlers.
  static bool Accept(Unit& u, Command& c, uint8_t cdbLength, DataDirection direction) {
    if (c.cdbLength < cdbLength) {
      u.Fail(c, sense::kInvalidFieldInCdb);
      return false;
    }
    if (c.length > 0 && c.direction != direction) {
      u.Violate(c, sense::kDataPhaseError, "data direction does not fit the command");
      return false;
    }
    return true;
  }

  // Fails the command with the unit's own sense when it is not ready, so the caller has nothing
  // more to report.
  static bool Ready(Unit& u, Command& c) {
    const Sense ready = u.ReadySense();
    if (!ready.good())
      u.Fail(c, ready);
    return ready.good();
  }

  bool TestWrite() const {
    return (pages_.at(model_->testPage)[model_->testByte] & model_->testMask) != 0;
  }

  // Gives the speed the page asks for as a multiple of single speed, before it is matched to what
  // the unit can do. A byte of 20h means 2 as a factor in the high nibble, but 4 as a speed code.
  int SpeedFactor() const {
    const uint8_t byte = pages_.at(model_->speedPage)[model_->speedByte];
    switch (model_->speed) {
      case SpeedField::Single:
        return 1;
      case SpeedField::Factor:
        return byte;
      case SpeedField::HighNibbleFactor:
        return byte >> 4;
      case SpeedField::HighNibbleCode: {
        const int code = byte >> 4;
        return code == 0 ? 1 : code == 1 ? 2 : code == 2 ? 4 : code;
      }
    }
    // Every enumerator returns above; a zero would be refused by ModeSelect as below the slowest
    // speed.
    return 0;
  }

  void ModeSense(Unit& u, Command& c) {
    const bool ten = c.cdb[0] == 0x5A;
    const uint8_t code = c.cdb[2] & 0x3F;
    // The top two bits choose which values are wanted. Only zero, the current values, is answered,
    // and a single page must be one the model has.
    if ((c.cdb[2] >> 6) != 0 || (code != kAllPages && pages_.count(code) == 0)) {
      u.Fail(c, sense::kInvalidFieldInCdb);
      return;
    }
    const size_t header = ten ? 8 : 4;
    std::vector<uint8_t> data(header + kDescriptorBytes, 0);
    // The block length fills the last three bytes of the eight-byte descriptor.
    Put24(&data[header + 5], blockLength_);
    // Goes through the model's list and not pages_, because the map is sorted by code and would
    // put Ricoh's page 21h before 31h.
    for (const VendorPage& spec : model_->pages) {
      if (code == kAllPages || code == spec.code) {
        const auto& page = pages_.at(spec.code);
        data.insert(data.end(), page.begin(), page.end());
      }
    }
    // The length field does not count itself: 36 bytes in the ten-byte form give 34, and the same
    // pages in the six-byte form are 32 bytes and give 31.
    if (ten) {
      Put16(&data[0], static_cast<uint32_t>(data.size() - 2));
      data[7] = kDescriptorBytes;
    } else {
      data[0] = static_cast<uint8_t>(data.size() - 1);
      data[3] = kDescriptorBytes;
    }
    u.Answer(c, data.data(), data.size(), ten ? Get16(c.cdb + 7) : c.cdb[4]);
  }

  // Checks the whole list against a copy of the pages and takes over the result only at the end,
  // so a refused list leaves pages, speed and block length as they were.
  void ModeSelect(Unit& u, Command& c) {
    c.parameterList = true;
    const bool ten = c.cdb[0] == 0x55;
    const uint32_t listLength = ten ? Get16(c.cdb + 7) : c.cdb[4];
    // Where the host may send more than the command block says, the surplus is never parsed:
    // everything below stops at listLength.
    const bool lengthFits =
        model_->selectTakesCdbLength ? c.length >= listLength : c.length == listLength;
    if (!lengthFits) {
      u.Violate(c, sense::kParameterListLength,
                "parameter list length " + std::to_string(listLength) + " but " +
                    std::to_string(c.length) + " bytes sent");
      return;
    }
    // Zero is a valid answer, a list without a block descriptor, so the optional itself is tested
    // and not the number in it.
    const auto found = mmc::ModeListDescriptors(u, c, ten, listLength);
    if (!found)
      return;
    const size_t header = ten ? 8 : 4;
    const uint32_t descriptors = *found;
    const uint8_t* list = c.data;
    uint32_t blockLength = blockLength_;
    if (descriptors) {
      // Without a descriptor the present block length stays in force. With one, only these four
      // sizes are accepted.
      blockLength = Get24(list + header + 5);
      if (blockLength != 2048 && blockLength != 2324 && blockLength != 2336 &&
          blockLength != 2352) {
        u.Violate(c, sense::kInvalidFieldInParameterList,
                  "block length " + std::to_string(blockLength));
        return;
      }
    }
    // Edited in place of pages_, so that a bad page after a good one does not leave half the list
    // applied.
    auto pages = pages_;
    for (size_t at = header + descriptors; at < listLength;) {
      const uint8_t code = list[at] & 0x3F;
      const auto page = pages.find(code);
      // A page code as the very last byte has no length byte. It counts as zero here, and the
      // check below then refuses it for running past the end.
      const size_t length = at + 1 < listLength ? list[at + 1] : 0;
      // A page must come with exactly the length the unit keeps; Ricoh's page 31h is taken with 2
      // bytes and no other number. This also keeps the copy inside the stored page.
      if (page == pages.end() || page->second[1] != length || at + 2 + length > listLength) {
        u.Violate(c, sense::kInvalidFieldInParameterList,
                  "page " + std::to_string(code) + " of " + std::to_string(length) + " bytes at " +
                      std::to_string(at));
        return;
      }
      // The unit's own two header bytes stay, so flag bits the host sets above the page code are
      // not stored.
      std::copy(list + at + 2, list + at + 2 + length, page->second.begin() + 2);
      at += 2 + length;
    }
    // Read before the swap, since TestWrite looks at pages_.
    const bool wasTestWrite = TestWrite();
    if (u.config().dropsTestWrite)
      pages.at(model_->testPage)[model_->testByte] &= static_cast<uint8_t>(~model_->testMask);
    // SpeedFactor reads pages_, so the new pages go in first; the old ones wait in the local copy
    // in case the speed is refused.
    std::swap(pages, pages_);
    // The unit writes at the fastest of its speeds that does not exceed the
    // one its page asks for; a page asking for less than its slowest is
    // refused.
    const int asked = SpeedFactor();
    // With speeds 1, 2 and 4, a page asking for 3 gets 2 and one asking for 8 gets 4. Asking for 0
    // leaves the factor at zero.
    int factor = 0;
    for (const int speed : u.config().writeSpeeds) {
      if (speed <= asked)
        factor = std::max(factor, speed);
    }
    // Swapping again brings the old pages back; the block length has not been touched yet.
    if (factor == 0) {
      std::swap(pages, pages_);
      u.Violate(c, sense::kInvalidFieldInParameterList,
                "write speed " + std::to_string(asked) + "x, below the unit's slowest");
      return;
    }
    blockLength_ = blockLength;
    // The core keeps speeds in kilobytes a second, 176 for each multiple, so double speed is
    // stored as 352. The read speed is passed back unchanged.
    u.pages().SetSpeeds(u.pages().readKbps(), static_cast<uint16_t>(factor * 176));
    // Writing and fixating begin a simulation when test write is on; it ends here, only when the
    // list switches test write from on to off.
    if (wasTestWrite && !TestWrite())
      u.EndSimulation();
  }

  // The address stands in bytes 1 to 4 of the six, high byte first; bytes 0 and 5 stay zero.
  void FirstWritable(Unit& u, Command& c) {
    const auto nwa = u.disc().nextWritable();
    if (!nwa) {
      u.Fail(c, sense::kInvalidAddressForWrite);
      return;
    }
    uint8_t answer[6] = {};
    Put32(answer + 1, static_cast<uint32_t>(*nwa));
    u.Answer(c, answer, sizeof answer, c.cdb[8]);
  }

  // The Panasonic unit's E9h: whether it is ready for a new track (byte 3)
  // and where that track's pregap begins (bytes 4 to 7).
  void TrackStatus(Unit& u, Command& c) {
    const Medium& m = u.disc();
    const auto next = m.nextTrack();
    const auto nwa = m.nextWritable();
    if (!nwa) {
      u.Fail(c, sense::kInvalidAddressForWrite);
      return;
    }
    uint8_t answer[12] = {};
    // An announced track counts as begun although nothing of it is on the disc yet, so the host
    // does not announce a second one.
    answer[3] = m.incompleteTrack() || announced_ ? 0 : 1;
    // If the disc offers no next track, the pregap is reckoned back from the next writable
    // address.
    Put32(answer + 4, static_cast<uint32_t>(next ? next->pregap : *nwa - kPregapBlocks));
    u.Answer(c, answer, sizeof answer, c.cdb[8]);
  }

  // Byte 0 is the number of the last track, zero when there is none. The other bytes describe the
  // track asked for in byte 5 and stay zero if it does not exist, which is not an error.
  void TrackRecord(Unit& u, Command& c) {
    const Medium& m = u.disc();
    uint8_t record[kTrackRecordBytes] = {};
    record[0] = m.tracks.empty() ? 0 : static_cast<uint8_t>(m.tracks.back().number);
    if (const Track* t = m.track(c.cdb[5])) {
      Put32(record + 2, static_cast<uint32_t>(t->start));
      Put32(record + 6, static_cast<uint32_t>(t->length));
      record[10] = t->control;
      // Bit 2 of the control field marks a data track, so control 4 gives 03h and control 0 gives
      // 0Fh.
      record[11] = (t->control & 0x04) ? 0x03 : 0x0F;
    }
    u.Answer(c, record, sizeof record, c.cdb[8]);
  }

  void WriteTrackCommand(Unit& u, Command& c) {
    if (c.length != 0) {
      u.Violate(c, sense::kDataPhaseError, "E6h takes no data");
      return;
    }
    // After the cue sheet E6h starts the disc-at-once write.
    if (model_->dao == DaoForm::CueSheet && u.writeState().cue) {
      // One cue sheet allows one start. The flag is cleared by the next sheet or when the session
      // ends.
      if (cueStarted_)
        u.Violate(c, sense::kCommandSequenceError, "the disc-at-once write has begun");
      cueStarted_ = true;
      return;
    }
    // Bit 2 of the track type byte marks audio.
    BeginTrack(u, c, (c.cdb[6] & 0x04) != 0);
  }

  // Only remembers the kind of track. The first write that passes its checks opens it on the disc,
  // so an announcement with no data after it leaves no track behind.
  void BeginTrack(Unit& u, Command& c, bool audio) {
    const Medium& m = u.disc();
    if (m.incompleteTrack() || announced_ || list_.active()) {
      u.Violate(c, sense::kCommandSequenceError, "a track is being written");
      return;
    }
    if (!m.nextTrack()) {
      u.Violate(c, sense::kInvalidAddressForWrite, "the disc takes no more tracks");
      return;
    }
    // E6h names the data mode in its track type byte, the Panasonic unit's
    // E2h as a data type (2 for mode 1).
    const uint8_t type = model_->panasonicOpcodes ? c.cdb[2] : c.cdb[6];
    // E6h with 01h in byte 6 gives mode 1 and with 02h mode 2. With 04h the audio flag decides and
    // these bits are ignored.
    const bool mode1 = model_->panasonicOpcodes ? type == 2 : (type & 0x03) == 1;
    announced_ = audio ? TrackMode::Audio : mode1 ? TrackMode::Mode1 : TrackMode::Mode2;
  }

  // Bit 0 of byte 8 opens the tray and its absence closes it. A lock on removal blocks only
  // opening.
  void Tray(Unit& u, Command& c) {
    const bool eject = c.cdb[8] & 0x01;
    if (eject && u.preventRemoval) {
      u.Fail(c, sense::kRemovalPrevented);
      return;
    }
    if (eject)
      u.OpenTray();
    else
      u.CloseTray();
  }

  // Closes the open session, and drops a track that was announced but never written, so it cannot
  // leak into the next session.
  void Fixate(Unit& u, Command& c, bool leaveOpen) {
    if (TestWrite())
      u.BeginSimulation();
    Medium& m = u.disc();
    if (!m.lastSessionOpen()) {
      u.Violate(c, sense::kCommandSequenceError, "fixation with no session being written");
      return;
    }
    announced_.reset();
    m.closeSession(!leaveOpen);
    mmc::FinishSession(u, c);
  }

  // The reply has the shape of READ CAPACITY but gives the disc's whole capacity, in raw blocks.
  // That command has no allocation length, so the answer's own size is used.
  void CapacityOfArea(Unit& u, Command& c) {
    uint8_t answer[8];
    Put32(answer, static_cast<uint32_t>(u.disc().capacity));
    Put32(answer + 4, kSectorBytes);
    u.Answer(c, answer, sizeof answer, sizeof answer);
  }

  // Whole 2352-byte blocks as the disc holds them, or with every sample's
  // bytes exchanged; a block not written answers blank check.
  void ReadAudio(Unit& u, Command& c, int32_t lba, int32_t count, bool swapped) {
    const Medium& m = u.disc();
    // A count of 80000000h or more from the twelve-byte command turns negative and is refused. The
    // product is taken in 64 bits so it cannot wrap, and it keeps the buffer reserved below within
    // the host's length.
    if (count <= 0 || static_cast<uint64_t>(count) * kSectorBytes > c.length) {
      u.Fail(c, sense::kInvalidFieldInCdb);
      return;
    }
    std::vector<uint8_t> data;
    data.reserve(static_cast<size_t>(count) * kSectorBytes);
    // All blocks are gathered before anything is answered, so one blank block fails the whole
    // read, with its address in the sense.
    for (int32_t i = 0; i < count; ++i) {
      if (!m.anyWritten(lba + i, 1)) {
        u.Fail(c, sense::kBlankCheck, static_cast<uint32_t>(lba + i));
        return;
      }
      const std::vector<uint8_t> block = u.ReadBlock(lba + i);
      data.insert(data.end(), block.begin(), block.end());
    }
    if (swapped) {
      for (size_t i = 0; i + 1 < data.size(); i += 2)
        std::swap(data[i], data[i + 1]);
    }
    u.Answer(c, data.data(), data.size(), data.size());
  }

  // The audio as the CD holds it, low byte first.
  const uint8_t* InDiscOrder(const Command& c, bool audio, uint32_t size) {
    // Returns the host's own buffer when nothing needs exchanging, otherwise a pointer into
    // swapped_ that holds until the next call. The host's data is never changed in place: 12 34 in
    // its buffer becomes 34 12 in the copy.
    if (!model_->swapsAudio || !audio || size != kSectorBytes)
      return c.data;
    swapped_.assign(c.data, c.data + c.length);
    for (size_t i = 0; i + 1 < swapped_.size(); i += 2)
      std::swap(swapped_[i], swapped_[i + 1]);
    return swapped_.data();
  }

  void Write10(Unit& u, Command& c) {
    const int32_t count = Get16(c.cdb + 7);
    const auto address = static_cast<int32_t>(Get32(c.cdb + 2));
    if (model_->dao == DaoForm::CueSheet && u.writeState().cue) {
      // The sheet alone is not enough: the order is EAh, then E6h, then the writes.
      if (!cueStarted_) {
        u.Violate(c, sense::kCommandSequenceError, "write before E6h began the disc-at-once");
        return;
      }
      if (TestWrite())
        u.BeginSimulation();
      // The block range is recorded on the command before the write is tried, so it is there even
      // if the write is refused.
      c.blockWrite = true;
      c.firstBlock = address;
      c.blockCount = count;
      mmc::WriteByCueSheet(u, c, address, count);
      return;
    }
    // The address is passed on only for units that honour it; for the others the field is dropped
    // and not checked.
    if (model_->write == WriteForm::Addressed10)
      WriteBlocks(u, c, address, count);
    else
      WriteBlocks(u, c, std::nullopt, count);
  }

  // Writes that name no address go where the unit stands; one that names
  // another is refused.
  void WriteBlocks(Unit& u, Command& c, std::optional<int32_t> address, int32_t count) {
    // During a disc-at-once by track list the session decides where each block goes and whether it
    // is audio, so the track-at-once checks below are passed over.
    if (list_.active()) {
      list_.Write(u, c, count, std::nullopt,
                  [this, &c](bool audio) { return InDiscOrder(c, audio, kSectorBytes); });
      return;
    }
    if (TestWrite())
      u.BeginSimulation();
    Medium& m = u.disc();
    const auto nwa = m.nextWritable();
    c.blockWrite = true;
    c.firstBlock = address.value_or(nwa.value_or(0));
    c.blockCount = count;
    // The data must fill the blocks exactly: 16 blocks of 2048 bytes need 32768 bytes.
    if (static_cast<uint64_t>(count) * blockLength_ != c.length) {
      u.Violate(c, sense::kDataPhaseError,
                std::to_string(count) + " blocks of " + std::to_string(blockLength_) +
                    " bytes but " + std::to_string(c.length) + " bytes sent");
      return;
    }
    // Writing no blocks succeeds without a track and leaves an announcement standing.
    if (count == 0)
      return;
    if (!nwa || m.finalized) {
      u.Violate(c, sense::kInvalidAddressForWrite, "the disc takes no more blocks");
      return;
    }
    if (address && *address != *nwa) {
      u.Violate(c, sense::kInvalidAddressForWrite,
                "write at " + std::to_string(*address) + " where the unit stands at " +
                    std::to_string(*nwa));
      return;
    }
    // A write either goes on with the open track or starts the announced one, and the track on the
    // disc has the say about the mode.
    Track* open = m.incompleteTrack();
    if (!open && !announced_) {
      u.Violate(c, sense::kCommandSequenceError, "write with no track begun");
      return;
    }
    const TrackMode mode = open ? open->mode : *announced_;
    if (mode == TrackMode::Audio && blockLength_ != kSectorBytes) {
      u.Violate(c, sense::kIllegalModeForTrack,
                "audio blocks of " + std::to_string(blockLength_) + " bytes");
      return;
    }
    // Added up in 64 bits, so a large address cannot wrap round and pass.
    if (static_cast<int64_t>(*nwa) + count + kRunOutBlocks > m.capacity) {
      u.Violate(c, sense::kLbaOutOfRange, "write leaves no room for the run-out");
      return;
    }
    // CheckStreaming may lower this number; only the blocks it allows are stored.
    int32_t allowed = count;
    const bool whole = mmc::CheckStreaming(u, c, *nwa, count, blockLength_, &allowed);
    // Comes after every refusal, so a refused write opens no track and the host can try again
    // without a new announcement. The control is 0 for audio and 4 for data.
    Track& t = open ? *open : m.openTrack(mode, mode == TrackMode::Audio ? 0 : 4);
    announced_.reset();
    const uint8_t* data = InDiscOrder(c, mode == TrackMode::Audio, blockLength_);
    const int32_t stored = mmc::StoreBlocks(u, c, *nwa, allowed, data, blockLength_, mode);
    // Length and written map grow by what was really stored, so the next writable address cannot
    // run ahead of the data.
    t.length += stored;
    m.markWritten(*nwa, stored);
    // Blocks missing for either reason mark the track as damaged, while those already stored
    // remain.
    if (!whole || stored < allowed)
      t.damaged = true;
  }

  void TrackList(Unit& u, Command& c) {
    const uint32_t length = c.cdb[8];
    if (!TrackListSession::LengthFits(u, c, length))
      return;
    // Disc-at-once by track list works in raw blocks, so the host must have set the block length
    // with MODE SELECT first.
    if (blockLength_ != kSectorBytes) {
      u.Violate(c, sense::kCommandSequenceError,
                "track list with blocks of " + std::to_string(blockLength_) + " bytes");
      return;
    }
    list_.Take(u, c, length, announced_.has_value(), TestWrite());
  }

  // The Yamaha CDR100's cue sheet: control, BCD track number, index, two
  // vendor bytes (the data form of the block), BCD time. Taken apart into
  // the form SEND CUE SHEET carries and laid out as such a unit does.
  void CueSheet(Unit& u, Command& c) {
    // Works in three steps: check and rewrite the entries in a copy, have the sheet parsed and
    // compared with the disc, then store it as the unit's write state. Nothing is kept unless all
    // of it is accepted.
    c.parameterList = true;
    const uint32_t length = Get16(c.cdb + 7);
    if (length != c.length || length == 0 || length % kCueEntryBytes != 0) {
      u.Violate(c, sense::kParameterListLength,
                "cue sheet of " + std::to_string(length) + " bytes with " +
                    std::to_string(c.length) + " sent");
      return;
    }
    // The host must have chosen disc-at-once by MODE SELECT before. Only the model with the
    // cue-sheet form gets here, and it has page 32h.
    if (pages_.at(0x32)[3] != 4) {
      u.Violate(c, sense::kCommandSequenceError, "cue sheet without disc-at-once in page 32h");
      return;
    }
    Medium& m = u.disc();
    const auto next = m.nextTrack();
    if (!next || m.lastSessionOpen() || announced_) {
      u.Violate(c, sense::kCommandSequenceError, "no room for a new session");
      return;
    }
    // A copy, because the entries are rewritten in place below.
    std::vector<uint8_t> sheet(c.data, c.data + length);
    for (size_t at = 0; at < length; at += kCueEntryBytes) {
      uint8_t* e = &sheet[at];
      const bool leadInOrOut = e[1] == 0 || e[1] == 0xAA;
      // Track numbers 00h and AAh stand for lead-in and lead-out, and AAh is no BCD, so they skip
      // that check. Other entries must be audio (form 0) or mode 1 (form 2 followed by 3).
      if ((!leadInOrOut && !IsBcd(e[1])) || !IsBcd(e[2]) || !IsBcd(e[5]) || !IsBcd(e[6]) ||
          !IsBcd(e[7]) || (!leadInOrOut && e[3] != 0 && !(e[3] == 2 && e[4] == 3))) {
        u.Violate(c, sense::kInvalidFieldInParameterList,
                  "cue sheet entry " + std::to_string(at / kCueEntryBytes));
        return;
      }
      // For example 01 12 01 02 03 00 02 00, track 12 index 1 in mode 1 at two seconds, becomes 01
      // 0C 01 10 00 00 02 00.
      if (!leadInOrOut)
        e[1] = static_cast<uint8_t>(FromBcd(e[1]));
      e[2] = static_cast<uint8_t>(FromBcd(e[2]));
      // Audio the host sends (00h), mode 1 the host sends (10h), and the
      // lead-in and lead-out the unit makes (01h).
      e[3] = leadInOrOut ? 0x01 : e[3] == 0 ? 0x00 : 0x10;
      e[4] = 0;
      for (int k = 5; k < 8; ++k)
        e[k] = static_cast<uint8_t>(FromBcd(e[k]));
    }
    std::string why;
    auto cue = ParseCueSheet(sheet.data(), length, next->session, next->number, m.capacity, &why);
    if (cue && cue->tracks.front().pregap != next->pregap)
      why = "the first track begins at " + std::to_string(cue->tracks.front().pregap) +
            " where this session's must begin at " + std::to_string(next->pregap);
    // Both are tested because a sheet can parse well and still start at the wrong place for this
    // session.
    if (!cue || !why.empty()) {
      u.Violate(c, sense::kInvalidFieldInParameterList, why);
      return;
    }
    if (TestWrite())
      u.BeginSimulation();
    WriteState& ws = u.writeState();
    // Kept in the Unit, where the core's cue-sheet writing finds it and where Write10, E6h and the
    // flush look to see whether a sheet is in force.
    ws.cue = std::move(*cue);
    ws.cueNext = ws.cue->leadOut;
    // The first block expected from the host is the start of the first segment it supplies;
    // segments before that are the unit's to make. Without such a segment the position stays at
    // the lead-out.
    for (const CueSegment& s : ws.cue->segments) {
      if (s.hostData) {
        ws.cueNext = s.first;
        break;
      }
    }
    cueStarted_ = false;
  }

  // The flush comes first in every mode, so no track or session is closed over data that could not
  // be stored. What follows depends on whether a track list, a cue sheet or a single track is
  // being written.
  void SynchronizeCache(Unit& u, Command& c) {
    if (!u.store().Flush()) {
      u.StorageFailed(c, u.store().firstLost());
      return;
    }
    // A flush before the lead-out is through only empties the buffer.
    if (list_.active()) {
      // The session is finished only once the lead-out has gone through.
      if (list_.leadOutThrough())
        list_.End(u, c, true);
      return;
    }
    WriteState& ws = u.writeState();
    if (ws.cue) {
      // The session ends only after E6h has started it and the writes have reached the lead-out.
      // An earlier flush leaves it open for more data.
      if (cueStarted_ && ws.cueNext >= ws.cue->leadOut) {
        cueStarted_ = false;
        mmc::EndCueSheetSession(u, c);
      }
      return;
    }
    // Track-at-once: the track ends, run-out and all, once its blocks are
    // on the disc.
    Medium& m = u.disc();
    const Track* open = m.incompleteTrack();
    // An open track without blocks is left open. In a simulation the track is closed but nothing
    // is saved.
    if (open && open->length > 0) {
      m.closeTrack(true);
      if (!u.simulating())
        mmc::SaveOrFail(u, c);
    }
  }

  // Null until the first command, then a row of kUnits.
  const UnitModel* model_ = nullptr;
  // By page code, each with its two header bytes in front.
  std::map<uint8_t, std::vector<uint8_t>> pages_;
  // Changed only by the block descriptor of an accepted MODE SELECT.
  uint32_t blockLength_ = 2048;
  // The track E6h (or the Panasonic unit's E2h) announced, not yet begun.
  std::optional<TrackMode> announced_;
  // Disc-at-once by track list: the announced tracks and where the next
  // block the host sends goes.
  TrackListSession list_;
  // Whether E6h has come since the last cue sheet.
  bool cueStarted_ = false;
  // Backs the pointer InDiscOrder returns, so it has to outlive that call.
  std::vector<uint8_t> swapped_;
};

// What every unit of the family is: a SCSI-2 unit without raw writing,
// with its model's pages and opcodes.
void ECommandBase(UnitConfig& u, const char* unit, std::vector<int> speeds) {
  // The unit name must be one of kUnits, or the dialect answers nothing. The speeds are the ones
  // ModeSelect chooses from.
  u.dialect = "ecommand";
  u.scsi2 = true;
  u.ecommandUnit = unit;
  u.writeSpeeds = std::move(speeds);
  u.rawWriting = false;
}

// Disc-at-once is switched off for just those units whose row says DaoForm::None; the two places
// have to agree.
void PlasmonUnit(UnitConfig& u) {
  ECommandBase(u, "plasmon", {1, 2, 4});
  u.discAtOnce = false;
}
void Ims521Unit(UnitConfig& u) {
  ECommandBase(u, "ims521", {1});
  u.discAtOnce = false;
}
void Ims522Unit(UnitConfig& u) {
  ECommandBase(u, "ims522", {1, 2});
}
void Hp6020Unit(UnitConfig& u) {
  ECommandBase(u, "hp6020", {1, 2});
  u.maxReadSpeed = 6;
}
void Hp4020Unit(UnitConfig& u) {
  ECommandBase(u, "hp4020", {1, 2});
  u.maxReadSpeed = 2;
}
// The RO-1420 has a caddy.
void RicohUnit(UnitConfig& u) {
  ECommandBase(u, "ro1420", {1, 2});
  u.loadsTray = false;
}
void PanasonicUnit(UnitConfig& u) {
  ECommandBase(u, "panasonic", {1, 2});
  u.discAtOnce = false;
  u.maxReadSpeed = 2;
}
// The CDR100 has a caddy and sizes disc-at-once blocks by its cue sheet.
void Yamaha100Unit(UnitConfig& u) {
  ECommandBase(u, "yamaha100", {1, 2, 4});
  u.loadsTray = false;
  u.cueBlockSizes = true;
}

constexpr UnitProfile kProfiles[] = {
    {"Dev_Plasmon", "PLASMON", "RF4102", &PlasmonUnit},
    {"Dev_IMS521", "IMS", "CDD521/10", &Ims521Unit},
    {"Dev_IMS522", "IMS", "CDD522/10", &Ims522Unit},
    {"Dev_HP6020", "HP", "CD-Writer 6020", &Hp6020Unit},
    {"Dev_HP4020", "HP", "CD-Writer 4020", &Hp4020Unit},
    {"Dev_RicohRO1420", "RICOH", "RO-1420C", &RicohUnit},
    {"Dev_Panasonic", "MATSHITA", "CD-R   CW-7501", &PanasonicUnit},
    {"Dev_Yamaha100", "YAMAHA", "CDR100", &Yamaha100Unit},
};

}  // namespace

std::unique_ptr<Dialect> MakeECommandDialect() {
  return std::make_unique<ECommandUnit>();
}

// Lets a name be checked beforehand, since an unknown one raises no error when commands arrive.
bool IsECommandUnit(std::string_view name) {
  return FindUnit(name) != nullptr;
}

std::span<const UnitProfile> ECommandProfiles() {
  return kProfiles;
}

}  // namespace emu
