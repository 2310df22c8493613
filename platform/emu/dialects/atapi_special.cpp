#include "platform/emu/dialects/atapi_special.h"

#include <vector>

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"
#include "platform/emu/profiles.h"

namespace emu {

namespace {

constexpr size_t kRecordBytes = 20;
constexpr int32_t kFirstPregap = -150;

struct ListedTrack {
  int32_t start = 0;
  int32_t end = 0;
  bool data = false;
};

class RicohMp6200a final : public Dialect {
 public:
  bool Execute(Unit& u, Command& c) override {
    switch (c.cdb[0]) {
      case 0xEE:
        BufferInformation(u, c);
        return true;
      case 0xED:
        if (Ready(u, c))
          TrackList(u, c);
        return true;
      case 0x2A:
        if (!Ready(u, c))
          return true;
        if (tracks_.empty()) {
          if (!u.config().write10OwnPosition)
            return false;
          WriteAtNextAddress(u, c);
        } else
          WriteInSession(u, c);
        return true;
      case 0xAA:
        // The SCSI MP6200 writes the session with WRITE(12), whose address
        // must be where the unit stands.
        if (tracks_.empty())
          return false;
        if (Ready(u, c))
          WriteInSession(u, c);
        return true;
      case 0x35:
        if (tracks_.empty())
          return false;
        if (Ready(u, c))
          EndSession(u, c);
        return true;
      default:
        return false;
    }
  }

 private:
  static bool Ready(Unit& u, Command& c) {
    const Sense ready = u.ReadySense();
    if (!ready.good())
      u.Fail(c, ready);
    return ready.good();
  }

  // A minute of lead-in before the first pregap, as the unit writes it.
  static int32_t LeadIn(const Unit&) { return kLeadInBlocks; }
  static int32_t LeadOutFor(Unit& u) {
    return u.disc().sessions.empty() ? kFirstLeadOutBlocks : kLaterLeadOutBlocks;
  }

  void BufferInformation(Unit& u, Command& c) {
    uint8_t answer[4];
    Put16(answer, static_cast<uint32_t>(LeadIn(u)));
    Put16(answer + 2, static_cast<uint32_t>(LeadOutFor(u)));
    u.Answer(c, answer, sizeof answer, c.cdb[8]);
  }

  void TrackList(Unit& u, Command& c) {
    c.parameterList = true;
    const uint32_t length = Get16(c.cdb + 7);
    if (length != c.length || length == 0 || length % kRecordBytes != 0) {
      u.Violate(c, sense::kParameterListLength,
                "track list of " + std::to_string(length) + " bytes with " +
                    std::to_string(c.length) + " sent");
      return;
    }
    const Medium& m = u.disc();
    const auto next = m.nextTrack();
    if (!next || next->number != 1) {
      u.Violate(c, sense::kCommandSequenceError, "this unit writes disc-at-once on a blank disc");
      return;
    }
    std::vector<ListedTrack> tracks;
    for (uint32_t at = 0; at < length; at += kRecordBytes) {
      const uint8_t* r = c.data + at;
      const ListedTrack t{static_cast<int32_t>(Get32(r + 12)), static_cast<int32_t>(Get32(r + 16)),
                          r[2] == 0x04};
      const int32_t earliest = tracks.empty() ? next->start : tracks.back().end;
      if (r[1] != 0x14 || t.end <= t.start || t.start < earliest ||
          (tracks.empty() && t.start != next->start)) {
        u.Violate(c, sense::kInvalidFieldInParameterList,
                  "track list record " + std::to_string(at / kRecordBytes) + " from " +
                      std::to_string(t.start) + " to " + std::to_string(t.end));
        return;
      }
      tracks.push_back(t);
    }
    leadOut_ = LeadOutFor(u);
    if (tracks.back().end + leadOut_ > m.capacity) {
      u.Violate(c, sense::kLbaOutOfRange, "the session ends past the disc's end");
      return;
    }
    if (u.pages().testWrite())
      u.BeginSimulation();
    tracks_ = std::move(tracks);
    position_ = kFirstPregap - LeadIn(u);
  }

  static int32_t CountOf(const Command& c) {
    return static_cast<int32_t>(c.cdb[0] == 0xAA ? Get32(c.cdb + 6) : Get16(c.cdb + 7));
  }

  // Track-at-once: the address field means nothing on this unit.
  static void WriteAtNextAddress(Unit& u, Command& c) {
    const auto nwa = u.disc().nextWritable();
    uint8_t cdb[10];
    std::copy(c.cdb, c.cdb + 10, cdb);
    Put32(cdb + 2, static_cast<uint32_t>(nwa.value_or(0)));
    const uint8_t* sent = c.cdb;
    c.cdb = cdb;
    mmc::Write10(u, c);
    c.cdb = sent;
  }

  void WriteInSession(Unit& u, Command& c) {
    c.blockWrite = true;
    const int32_t count = CountOf(c);
    c.firstBlock = position_;
    c.blockCount = count;
    if (static_cast<uint64_t>(count) * kSectorBytes != c.length) {
      u.Violate(c, sense::kDataPhaseError,
                std::to_string(count) + " blocks of 2352 bytes but " + std::to_string(c.length) +
                    " bytes sent");
      return;
    }
    const auto address = static_cast<int32_t>(Get32(c.cdb + 2));
    if (c.cdb[0] == 0xAA && address != position_) {
      u.Violate(c, sense::kInvalidAddressForWrite,
                "a write at " + std::to_string(address) + " where the unit stands at " +
                    std::to_string(position_));
      return;
    }
    const int32_t programEnd = tracks_.back().end;
    const int32_t end = position_ + count;
    const bool leadIn = position_ < kFirstPregap;
    const bool leadOut = position_ >= programEnd;
    if ((leadIn && end > kFirstPregap) || (!leadIn && !leadOut && end > programEnd) ||
        end > programEnd + leadOut_) {
      u.Violate(c, sense::kInvalidAddressForWrite,
                "a write from " + std::to_string(position_) + " for " + std::to_string(count) +
                    " blocks runs across the lead-in, the tracks or the lead-out");
      return;
    }
    int32_t allowed = count;
    mmc::CheckStreaming(u, c, position_, count, kSectorBytes, &allowed);
    if (!leadIn && !leadOut) {
      const int32_t stored =
          mmc::StoreBlocks(u, c, position_, allowed, c.data, kSectorBytes,
                           tracks_.front().data ? TrackMode::Mode2 : TrackMode::Audio);
      u.disc().markWritten(position_, stored);
      allowed = stored;
    }
    position_ += allowed;
  }

  void EndSession(Unit& u, Command& c) {
    // A flush before the lead-out is through only empties the buffer.
    if (position_ < tracks_.back().end + leadOut_)
      return;
    Medium& m = u.disc();
    const auto next = m.nextTrack();
    Session s;
    s.number = next->session;
    s.leadIn = next->leadIn;
    m.sessions.push_back(s);
    int32_t pregap = kFirstPregap;
    int number = next->number;
    for (const ListedTrack& listed : tracks_) {
      Track t;
      t.number = number++;
      t.session = s.number;
      t.pregap = pregap;
      t.start = listed.start;
      t.length = listed.end - listed.start;
      t.control = listed.data ? 4 : 0;
      t.mode = listed.data ? TrackMode::Mode2 : TrackMode::Audio;
      t.complete = true;
      m.tracks.push_back(t);
      pregap = listed.end;
    }
    m.markWritten(kFirstPregap, tracks_.back().end - kFirstPregap);
    m.closeSession(u.pages().finalizesOnClose());
    tracks_.clear();
    mmc::FinishSession(u, c);
  }

  std::vector<ListedTrack> tracks_;
  int32_t position_ = 0;
  int32_t leadOut_ = 0;
};

// The Delta units take the page their class sends back as it read it, and
// size session-at-once blocks by the cue sheet.
void DeltaUnit(UnitConfig& u) {
  u.saveablePages = false;
  u.cueBlockSizes = true;
}

// The Sony CDU928 writes at single and double speed and has a caddy.
void CaddyUnit(UnitConfig& u) {
  u.writeSpeeds = {1, 2};
  u.maxReadSpeed = 8;
  u.loadsTray = false;
}

// The Ricoh MP6200A takes back the page its class read (no saveable bit),
// writes where it stands, and has a disc-at-once of its own.
void RicohUnit(UnitConfig& u) {
  u.dialect = "ricoh-mp6200a";
  u.saveablePages = false;
  u.write10OwnPosition = true;
}

constexpr UnitProfile kProfiles[] = {
    {"Dev_Delta", "DELTA", "CR-2000", &DeltaUnit},
    {"Dev_MMP3Ver8RW", "HP", "CD-Writer+ 7100", &DeltaUnit},
    {"Dev_SonyCDU928", "SONY", "CD-R   CDU928E", &CaddyUnit},
    {"Dev_RicohMP6200A", "RICOH", "MP6200A", &RicohUnit},
};

}  // namespace

std::unique_ptr<Dialect> MakeRicohMp6200aDialect() {
  return std::make_unique<RicohMp6200a>();
}

std::span<const UnitProfile> SpecialAtapiProfiles() {
  return kProfiles;
}

}  // namespace emu
