/*
 * Emulates recorders that are set up through a fixed 152-byte mode image and write track by track
 * with vendor commands. The host reads the image with MODE SENSE, changes a few bytes and returns
 * it with MODE SELECT; the accepted bytes stay in settable_ and steer what follows. F5 then opens
 * a track, E1 appends blocks to it, F0 closes it and F1 closes the session, each refusing to run
 * out of that order. Operation codes without a case here are handed back to the caller with false.
 */
#include "platform/emu/dialects/sony_cdu.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"
#include "platform/emu/profiles.h"

namespace emu {

namespace {

// The image: mode header, block descriptor, page 20h at 12 and page 21h at
// 100, 152 bytes; page 22h follows it in an answer of all pages.
constexpr size_t kHeader = 4;
constexpr size_t kDescriptor = 8;
constexpr size_t kPagesAt = kHeader + kDescriptor;
// Also the only length MODE SELECT accepts. Page 22h lies outside it, so the host must not send
// that page back.
constexpr size_t kImageBytes = 152;
constexpr uint8_t kWritePage = 0x20;
constexpr uint8_t kTrackPage = 0x21;
constexpr uint8_t kRoomPage = 0x22;
constexpr uint8_t kAllPages = 0x3F;
constexpr size_t kWritePageAt = 12;
constexpr size_t kTrackPageAt = 100;
constexpr size_t kRoomPageBytes = 32;
constexpr size_t kLeadOutTimeInRoomPage = 13;

// The fields of the image at their offsets in it.
constexpr size_t kTestWrite = 75;
constexpr uint8_t kTestWriteBit = 0x02;
// Bit 0 of byte 75 stays set: the unit is a recorder, not a reader.
constexpr uint8_t kWriteEnabled = 0x01;
constexpr size_t kLastTrack = 84;
constexpr size_t kNextTrack = 85;
// The host writes a track number here and the image repeats it in byte 115. OpenTrack goes by the
// command block's number instead.
constexpr size_t kAnnouncedTrack = 98;
constexpr size_t kTrackOption = 99;
constexpr size_t kTrackNumber = 115;
constexpr size_t kDataType = 116;
constexpr size_t kDataTypeOption = 117;
constexpr size_t kNextWritable = 124;
constexpr size_t kSpeed = 150;
// The bytes a MODE SELECT may change; every other one must come back as the
// unit sent it.
constexpr size_t kSettable[] = {kTestWrite, kAnnouncedTrack, kTrackOption,
                                kDataType,  kDataTypeOption, kSpeed};

constexpr uint32_t kAudioBlock = 2352;

// Byte 150 and the speed it stands for.
struct SpeedCode {
  uint8_t code;
  int factor;
};
// A code counts only if the unit's profile lists its factor as well, so 0xFF is refused where
// writeSpeeds ends at 4.
constexpr SpeedCode kSpeeds[] = {{0x00, 1}, {0x01, 2}, {0x03, 4}, {0xFF, 6}};

// Byte 116 and the track it opens.
struct DataType {
  uint8_t code;
  TrackMode mode;
  uint32_t blockLength;
};
// 0x11 and 0x12 open the same track mode and differ in block length alone, which is why mode and
// length are both compared before a write.
constexpr DataType kDataTypes[] = {{0x00, TrackMode::Audio, 2352},
                                   {0x10, TrackMode::Mode1, 2048},
                                   {0x11, TrackMode::Mode2, 2048},
                                   {0x12, TrackMode::Mode2, 2324}};

// Null for an unknown code. Later callers use the result unchecked, which holds because settable_
// starts with code 0x00 and ModeSelect refuses codes that are not in the table.
const DataType* FindDataType(uint8_t code) {
  for (const DataType& t : kDataTypes) {
    if (t.code == code)
      return &t;
  }
  return nullptr;
}

class SonyCdu final : public Dialect {
 public:
  // The zeroes mean audio, speed factor 1 and no test write. Byte 75 needs its fixed bit from the
  // start, since Refusal compares what the host sends with it.
  SonyCdu() {
    settable_.fill(0);
    settable_[kTestWrite] = kWriteEnabled;
  }

  bool Execute(Unit& u, Command& c) override {
    switch (c.cdb[0]) {
      case 0x01:
        // Rezeroed, the unit forgets a simulated track; the core answers.
        if (u.simulating())
          u.EndSimulation();
        return false;
      // The mode commands do not go through Takes, so they are answered without asking whether a
      // disc is ready.
      case 0x1A:
        ModeSense(u, c, false);
        return true;
      case 0x5A:
        ModeSense(u, c, true);
        return true;
      case 0x15:
        ModeSelect(u, c);
        return true;
      case 0x55:
        c.parameterList = true;
        u.Violate(c, sense::kInvalidOpcode, "this unit takes its pages by MODE SELECT(6)");
        return true;
      case 0xF5:
        if (Takes(u, c, 10, DataDirection::None))
          OpenTrack(u, c);
        return true;
      case 0xE1:
        if (Takes(u, c, 10, DataDirection::Out))
          WriteBlocks(u, c);
        return true;
      case 0xF0:
        if (Takes(u, c, 10, DataDirection::None))
          CloseTrack(u, c);
        return true;
      case 0xF1:
        if (Takes(u, c, 10, DataDirection::None))
          Fixate(u, c);
        return true;
      // F6 is checked for form and readiness and changes nothing else.
      case 0xF6:
        Takes(u, c, 6, DataDirection::None);
        return true;
      case 0xD8:
        if (Takes(u, c, 12, DataDirection::In))
          ReadAudio(u, c);
        return true;
      default:
        return false;
    }
  }

 private:
  // The command's length and direction as the unit knows them, and a disc
  // ready for it.
  static bool Takes(Unit& u, Command& c, uint8_t cdbLength, DataDirection direction) {
    // Form is checked before readiness, so a malformed command is reported as such even when no
    // disc is ready. A longer command block passes.
    if (c.cdbLength < cdbLength) {
      u.Violate(c, sense::kInvalidFieldInCdb,
                std::to_string(c.cdbLength) + "-byte command block for a " +
                    std::to_string(cdbLength) + "-byte command");
      return false;
    }
    // The direction matters only when data is moved; with a length of 0 it is ignored.
    if (c.length > 0 && c.direction != direction) {
      u.Violate(c, sense::kDataPhaseError, "data direction does not fit the command");
      return false;
    }
    const Sense ready = u.ReadySense();
    if (!ready.good())
      u.Fail(c, ready);
    return ready.good();
  }

  bool testWrite() const { return (settable_[kTestWrite] & kTestWriteBit) != 0; }

  // The image as the unit reports it now: what the host set, and what the
  // disc says.
  std::vector<uint8_t> Image(Unit& u) const {
    // Positions the host cannot set are zero in settable_, so whatever the unit reports there must
    // be filled in below on each call.
    std::vector<uint8_t> image(settable_.begin(), settable_.end());
    image[3] = kDescriptor;
    Put24(&image[kHeader + 5], u.writeState().blockLength);
    image[kWritePageAt] = kWritePage;
    // A page's length byte leaves out its own two header bytes: 100 - 12 - 2 = 86 here, and 152 -
    // 100 - 2 = 50 for page 21h.
    image[kWritePageAt + 1] = static_cast<uint8_t>(kTrackPageAt - kWritePageAt - 2);
    image[kTrackPageAt] = kTrackPage;
    image[kTrackPageAt + 1] = static_cast<uint8_t>(kImageBytes - kTrackPageAt - 2);
    const Medium& m = u.disc();
    const Track* open = m.incompleteTrack();
    const auto next = m.nextTrack();
    image[kLastTrack] = static_cast<uint8_t>(m.tracks.empty() ? 0 : m.tracks.back().number);
    // An open track takes precedence over the next one; 0 means the disc takes no more.
    image[kNextTrack] = static_cast<uint8_t>(open ? open->number : next ? next->number : 0);
    image[kTrackNumber] = settable_[kAnnouncedTrack];
    const auto nwa = m.nextWritable();
    // All bits set stands for no writable address, since 0 is a real one.
    Put32(&image[kNextWritable], nwa ? static_cast<uint32_t>(*nwa) : 0xFFFFFFFFu);
    return image;
  }

  // Built apart from the image because MODE SELECT does not carry it. The disc's capacity is given
  // as minute, second and frame in bytes 13 to 15.
  std::vector<uint8_t> RoomPage(Unit& u) const {
    std::vector<uint8_t> page(kRoomPageBytes, 0);
    page[0] = kRoomPage;
    page[1] = kRoomPageBytes - 2;
    const Msf end = LbaToMsf(u.disc().capacity);
    page[kLeadOutTimeInRoomPage] = static_cast<uint8_t>(end.minute);
    page[kLeadOutTimeInRoomPage + 1] = static_cast<uint8_t>(end.second);
    page[kLeadOutTimeInRoomPage + 2] = static_cast<uint8_t>(end.frame);
    return page;
  }

  void ModeSense(Unit& u, Command& c, bool ten) {
    const bool dbd = c.cdb[1] & 0x08;
    // Only current values are answered; a request for changeable, default or saved ones is
    // refused.
    const uint8_t control = c.cdb[2] >> 6;
    const uint8_t code = c.cdb[2] & 0x3F;
    const bool known =
        code == kAllPages || code == kWritePage || code == kTrackPage || code == kRoomPage;
    // Page 05 and the MMC pages are not this unit's; asking is no fault.
    if (control != 0 || c.cdb[3] != 0 || !known) {
      u.Fail(c, sense::kInvalidFieldInCdb);
      return;
    }
    // Offsets into the image assume the 4-byte header even for the 10-byte command, so the parts
    // are copied by image offset behind whichever header is used.
    const std::vector<uint8_t> image = Image(u);
    const size_t header = ten ? 8 : kHeader;
    std::vector<uint8_t> data;
    data.reserve(header + image.size() + kRoomPageBytes);
    data.resize(header, 0);
    if (!dbd)
      data.insert(data.end(), image.begin() + kHeader, image.begin() + kPagesAt);
    if (code == kAllPages || code == kWritePage)
      data.insert(data.end(), image.begin() + kWritePageAt, image.begin() + kTrackPageAt);
    if (code == kAllPages || code == kTrackPage)
      data.insert(data.end(), image.begin() + kTrackPageAt, image.end());
    if (code == kAllPages || code == kRoomPage) {
      const auto room = RoomPage(u);
      data.insert(data.end(), room.begin(), room.end());
    }
    // The length field does not count itself. All pages with the descriptor make 4 + 8 + 88 + 52 +
    // 32 = 184 bytes and a length of 183 in the short form, or 188 bytes and 186 in the long one.
    if (ten) {
      Put16(&data[0], static_cast<uint32_t>(data.size() - 2));
      data[7] = dbd ? 0 : kDescriptor;
    } else {
      data[0] = static_cast<uint8_t>(data.size() - 1);
      data[3] = dbd ? 0 : kDescriptor;
    }
    u.Answer(c, data.data(), data.size(), ten ? Get16(c.cdb + 7) : c.cdb[4]);
  }

  // Why the unit refuses an image; empty when it takes it.
  std::string Refusal(Unit& u, const uint8_t* list) const {
    // Built afresh, so an image the host read before the disc's state moved on is refused at the
    // first byte that differs. Byte 115 still holds the old announced number: a host that changes
    // byte 98 from 1 to 2 must send 115 back as 1.
    const std::vector<uint8_t> now = Image(u);
    // The host has to clear this byte, as MODE SENSE filled it with the length of its answer.
    if (list[0] != 0)
      return "mode data length " + std::to_string(list[0]) + " in a MODE SELECT";
    if ((list[1] != 0 && list[1] != now[1]) || (list[2] != 0 && list[2] != now[2]))
      return "medium type or device byte changed";
    if (list[3] != kDescriptor)
      return "block descriptor length " + std::to_string(list[3]);
    for (size_t at = kHeader; at < kHeader + 5; ++at) {
      if (list[at] != 0)
        return "block descriptor byte " + std::to_string(at - kHeader) + " set";
    }
    // Any length in the table passes here, even one that does not suit the data type in byte 116.
    // OpenTrack compares the two.
    const uint32_t length = Get24(list + kHeader + 5);
    if (std::none_of(std::begin(kDataTypes), std::end(kDataTypes),
                     [&](const DataType& t) { return t.blockLength == length; }))
      return "block length " + std::to_string(length);
    for (size_t at = kPagesAt; at < kImageBytes; ++at) {
      const bool settable =
          std::find(std::begin(kSettable), std::end(kSettable), at) != std::end(kSettable);
      if (!settable && list[at] != now[at])
        return "byte " + std::to_string(at) + " changed from " + std::to_string(now[at]) + " to " +
               std::to_string(list[at]);
    }
    // Byte 75 is in kSettable, so the loop above lets it through whole. Its other bits are held
    // here: with 0x01 stored, only 0x01 and 0x03 are accepted.
    if ((list[kTestWrite] & ~kTestWriteBit) != (now[kTestWrite] & ~kTestWriteBit))
      return "byte 75 changed beyond its test-write bit";
    if (!FindDataType(list[kDataType]))
      return "data type " + std::to_string(list[kDataType]);
    if (!SpeedOf(u, list[kSpeed]))
      return "speed code " + std::to_string(list[kSpeed]);
    return {};
  }

  // The factor a speed code stands for on this unit; 0 for one it lacks.
  static int SpeedOf(const Unit& u, uint8_t code) {
    const auto& speeds = u.config().writeSpeeds;
    for (const SpeedCode& s : kSpeeds) {
      if (s.code == code && std::find(speeds.begin(), speeds.end(), s.factor) != speeds.end())
        return s.factor;
    }
    // No speed code has the factor 0, so it can stand for a refusal.
    return 0;
  }

  void ModeSelect(Unit& u, Command& c) {
    c.parameterList = true;
    // Bit 0 asks for the pages to be saved, which the unit does not offer.
    if (c.cdbLength < 6 || (c.cdb[1] & 0x01)) {
      u.Violate(c, sense::kInvalidFieldInCdb, "this unit saves no pages");
      return;
    }
    if (c.cdb[4] != c.length) {
      u.Violate(c, sense::kDataPhaseError,
                "parameter list length " + std::to_string(c.cdb[4]) + " but " +
                    std::to_string(c.length) + " bytes sent");
      return;
    }
    if (c.length != kImageBytes) {
      u.Violate(
          c, sense::kParameterListLength,
          "an image of " + std::to_string(c.length) + " bytes, not " + std::to_string(kImageBytes));
      return;
    }
    // Nothing is stored before this and the test-write check below have passed, so a refused image
    // leaves the old settings in force.
    const std::string why = Refusal(u, c.data);
    if (!why.empty()) {
      u.Violate(c, sense::kInvalidFieldInParameterList, why);
      return;
    }
    if (!u.config().simulates && (c.data[kTestWrite] & kTestWriteBit) != 0) {
      u.Fail(c, sense::kInvalidFieldInParameterList);
      return;
    }
    // Read before the bytes are copied, because the end of this method needs the old state to
    // notice test write being turned off.
    const bool wasTestWrite = testWrite();
    for (const size_t at : kSettable)
      settable_[at] = c.data[at];
    // Such a unit accepts the command but forgets the bit: 0x03 is kept as 0x01, and the next MODE
    // SENSE shows it clear.
    if (u.config().dropsTestWrite)
      settable_[kTestWrite] &= static_cast<uint8_t>(~kTestWriteBit);
    // The block length lives in the unit's write state and not in settable_; Image reads it back
    // from there.
    u.writeState().blockLength = Get24(c.data + kHeader + 5);
    // Not 0, since Refusal has already looked the code up. Factor 4 gives 704 for the mode pages
    // and 704000 for the buffer.
    const int factor = SpeedOf(u, settable_[kSpeed]);
    u.pages().SetSpeeds(static_cast<uint16_t>(u.config().maxReadSpeed * 176),
                        static_cast<uint16_t>(factor * 176));
    if (DriveBuffer* b = u.buffer())
      b->SetSpeed(static_cast<uint32_t>(factor) * 176 * 1000);
    // Only turning test write off acts at once. Turning it on waits for F5 or F1 to begin the
    // simulation.
    if (wasTestWrite && !testWrite())
      u.EndSimulation();
  }

  void OpenTrack(Unit& u, Command& c) {
    // Begun before the disc is fetched, so that m is the disc the unit works on during the
    // simulation.
    if (testWrite())
      u.BeginSimulation();
    Medium& m = u.disc();
    const int number = c.cdb[5];
    if (const Track* open = m.incompleteTrack()) {
      u.Violate(c, sense::kCommandSequenceError,
                "F5 for track " + std::to_string(number) + " while track " +
                    std::to_string(open->number) + " is open");
      return;
    }
    const auto next = m.nextTrack();
    if (!next) {
      u.Violate(c, sense::kInvalidAddressForWrite, "the disc takes no more tracks");
      return;
    }
    // Tracks are opened strictly in order; the host names the number only to confirm it.
    if (number != next->number) {
      u.Violate(c, sense::kInvalidFieldInCdb,
                "F5 opens track " + std::to_string(number) + " where the next is " +
                    std::to_string(next->number));
      return;
    }
    const DataType* type = FindDataType(settable_[kDataType]);
    // The type comes from page 21h and the length from the block descriptor, so they can disagree:
    // type 0x10 needs 2048 and is refused with 2352.
    if (type->blockLength != u.writeState().blockLength) {
      u.Violate(c, sense::kIllegalModeForTrack,
                "data type " + std::to_string(type->code) + " with blocks of " +
                    std::to_string(u.writeState().blockLength) + " bytes");
      return;
    }
    m.openTrack(type->mode, type->mode == TrackMode::Audio ? 0 : 4);
    // The flag goes on the last session, which is the one the new track was opened in.
    if (type->mode == TrackMode::Mode2)
      m.sessions.back().xa = true;
  }

  void WriteBlocks(Unit& u, Command& c) {
    Medium& m = u.disc();
    Track* open = m.incompleteTrack();
    // The command counts bytes, not blocks, and names no address: data goes to the end of the open
    // track.
    const uint32_t bytes = Get24(c.cdb + 1);
    const uint32_t size = u.writeState().blockLength;
    c.blockWrite = true;
    // Place and count are recorded before the checks, so a refused write carries them too.
    c.firstBlock = open ? open->end() : 0;
    c.blockCount = static_cast<int32_t>(bytes / size);
    if (bytes != c.length) {
      u.Violate(
          c, sense::kDataPhaseError,
          "E1 of " + std::to_string(bytes) + " bytes with " + std::to_string(c.length) + " sent");
      return;
    }
    if (!open) {
      u.Violate(c, sense::kCommandSequenceError, "E1 with no track open");
      return;
    }
    if (bytes % size != 0) {
      u.Violate(c, sense::kInvalidFieldInCdb,
                std::to_string(bytes) + " bytes are no whole number of " + std::to_string(size) +
                    "-byte blocks");
      return;
    }
    // Checked again although F5 did so, because a MODE SELECT may have changed the type or length
    // while the track was open.
    const DataType* type = FindDataType(settable_[kDataType]);
    if (type->mode != open->mode || type->blockLength != size) {
      u.Violate(
          c, sense::kIllegalModeForTrack,
          "blocks of " + std::to_string(size) + " bytes in track " + std::to_string(open->number));
      return;
    }
    const int32_t lba = open->end();
    const int32_t count = c.blockCount;
    // The sum is taken in 64 bits so that it cannot overflow. The run-out must still fit behind
    // the last block written.
    if (static_cast<int64_t>(lba) + count + kRunOutBlocks > m.capacity) {
      u.Violate(c, sense::kLbaOutOfRange,
                "write leaves no room for the run-out before the lead-out");
      return;
    }
    int32_t allowed = count;
    const bool whole = mmc::CheckStreaming(u, c, lba, count, size, &allowed);
    const int32_t stored = mmc::StoreBlocks(u, c, lba, allowed, c.data, size, open->mode);
    // The track grows by what was stored, so the next E1 continues there. If 32 blocks are allowed
    // and 30 stored, it grows by 30 and is marked damaged.
    open->length += stored;
    m.markWritten(lba, stored);
    if (!whole || stored < allowed)
      open->damaged = true;
  }

  void CloseTrack(Unit& u, Command& c) {
    Medium& m = u.disc();
    const Track* open = m.incompleteTrack();
    if (!open) {
      u.Fail(c, sense::kCommandSequenceError);
      return;
    }
    if (open->number != c.cdb[5]) {
      u.Violate(c, sense::kInvalidFieldInCdb,
                "F0 closes track " + std::to_string(c.cdb[5]) + " while track " +
                    std::to_string(open->number) + " is open");
      return;
    }
    // The buffer is drained and the store flushed before the track is closed. If the flush fails,
    // the track stays open and the command reports the first lost block.
    if (DriveBuffer* b = u.buffer()) {
      u.clock().SleepMs(static_cast<uint32_t>(b->DrainMs()));
      b->EndStream();
    }
    if (!u.store().Flush()) {
      u.StorageFailed(c, u.store().firstLost());
      return;
    }
    m.closeTrack(true);
    // Closing a simulated track is not saved.
    if (!u.simulating())
      mmc::SaveOrFail(u, c);
    // F0 itself finishes now and the busy time runs on behind it; a setting of 25 gives 25000 ms.
    if (u.config().trackCloseBusySeconds > 0)
      u.BusyUntil(u.clock().NowMs() + uint64_t{1000} * u.config().trackCloseBusySeconds,
                  sense::kOperationInProgress);
  }

  void Fixate(Unit& u, Command& c) {
    if (testWrite())
      u.BeginSimulation();
    Medium& m = u.disc();
    // Needs each track closed and a session still open, so F1 cannot come before F0 or twice for
    // one session.
    if (m.incompleteTrack() || !m.lastSessionOpen()) {
      u.Fail(c, sense::kCommandSequenceError);
      return;
    }
    // With bit 0 of byte 8 set, the session closes but the disc is not finalized; with it clear,
    // both happen.
    const bool leaveOpen = c.cdb[8] & 0x01;
    m.closeSession(!leaveOpen);
    mmc::FinishSession(u, c);
  }

  static void ReadAudio(Unit& u, Command& c) {
    const auto lba = static_cast<int32_t>(Get32(c.cdb + 2));
    const auto count = static_cast<int32_t>(Get32(c.cdb + 6));
    // A negative count becomes a huge unsigned value and fails here, so the loops below see counts
    // of 0 or more. A count of 0 with no data passes and reads nothing.
    if (static_cast<uint64_t>(count) * kAudioBlock != c.length) {
      u.Violate(c, sense::kDataPhaseError,
                std::to_string(count) + " audio blocks but " + std::to_string(c.length) +
                    " bytes asked for");
      return;
    }
    const Medium& m = u.disc();
    // The whole range is checked before anything is read, so a failing command returns no blocks
    // and names the first address at fault.
    for (int32_t i = 0; i < count; ++i) {
      const Track* t = m.trackAt(lba + i);
      if (!t || !m.anyWritten(lba + i, 1)) {
        u.Fail(c, sense::kBlankCheck, static_cast<uint32_t>(lba + i));
        return;
      }
      if (t->mode != TrackMode::Audio) {
        u.Fail(c, sense::kIllegalModeForTrack, static_cast<uint32_t>(lba + i));
        return;
      }
    }
    for (int32_t i = 0; i < count; ++i)
      u.store().Read(lba + i, c.data + static_cast<size_t>(i) * kAudioBlock);
    c.transferred = c.length;
  }

  // The bytes the host sets, at their image offsets; the rest of the array
  // is the unit's own.
  std::array<uint8_t, kImageBytes> settable_{};
};

// SCSI-2 units with a caddy: no tray to pull in.
void CduUnit(UnitConfig& u) {
  u.dialect = "sony-cdu";
  u.adapterId = "SCSI";
  u.maxTargets = 8;
  u.scsi2 = true;
  u.loadsTray = false;
  // Writing goes track by track through F5, E1 and F0, so both disc-at-once ways are switched off.
  u.discAtOnce = false;
  u.rawWriting = false;
}

void Cdu920Unit(UnitConfig& u) {
  CduUnit(u);
  // This list decides which codes in byte 150 are accepted: 0x00, 0x01 and 0x03 here.
  u.writeSpeeds = {1, 2, 4};
  u.maxReadSpeed = 6;
}

void Cdu926Unit(UnitConfig& u) {
  CduUnit(u);
  u.writeSpeeds = {1, 2, 4, 6};
  u.maxReadSpeed = 6;
}

// The CDU948S closes a track behind its F0; its class waits ten seconds and
// then asks every twenty.
void Cdu948Unit(UnitConfig& u) {
  CduUnit(u);
  u.writeSpeeds = {1, 2, 4};
  u.maxReadSpeed = 2;
  // With that rhythm, the question after 10 seconds still finds the unit busy and the one after 30
  // finds it done.
  u.trackCloseBusySeconds = 25;
}

constexpr UnitProfile kProfiles[] = {
    {"Dev_SonyCDU920", "SONY", "CD-R   CDU920", &Cdu920Unit},
    {"Dev_SonyCDU926", "SONY", "CD-R   CDU926S", &Cdu926Unit},
    {"Dev_Sony948S", "SONY", "CD-R   CDU948S", &Cdu948Unit},
};

}  // namespace

// The dialect object holds the mode settings, so units that shared one would change each other's.
std::unique_ptr<Dialect> MakeSonyCduDialect() {
  return std::make_unique<SonyCdu>();
}

std::span<const UnitProfile> SonyCduProfiles() {
  return kProfiles;
}

}  // namespace emu
