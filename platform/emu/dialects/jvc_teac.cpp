/*
 * Emulates recorders whose host announces block ranges before filling them. A range needs its
 * limits (B3h), then a four-byte sub-code (C2h), then WRITE(10) runs that follow on without a gap.
 * Writing track by track, the host ends a track with E1h, sends a table of contents (a longer C2h)
 * and closes the session with E3h; a table sent before the first block makes it disc-at-once,
 * closed by a flush at the lead-out. Units that write through page 05 keep only the speed page and
 * the reading commands here. The profiles at the end tie models to their settings.
 */
#include "platform/emu/dialects/jvc_teac.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"
#include "platform/emu/profiles.h"

namespace emu {

namespace {

constexpr uint8_t kTestWritePage = 0x21;
constexpr uint8_t kDataFormPage = 0x22;
constexpr uint8_t kSpeedPage = 0x31;
// MODE SELECT accepts this page at whatever length and ignores its body; MODE SENSE of all pages
// answers it as zeros, sized to bring the answer to the unit's full length.
constexpr uint8_t kOtherVendorPage = 0x20;
constexpr uint8_t kAllPages = 0x3F;
constexpr size_t kHeader = 4;
constexpr size_t kDescriptor = 8;
// ModeSelect stores this code as 2, while SpeedPageSelect stores it unchanged.
constexpr uint8_t kFastestCode = 0xFF;
constexpr size_t kTocHeader = 3;
// An entry is the control/ADR byte, the point, and three BCD bytes: minute, second and frame for a
// track or A2, the track number first for A0 and A1.
constexpr size_t kTocEntry = 5;
// Control byte of a WRITE(10) that ends a track; EndTrack refuses E1h unless the latest write
// carried it.
constexpr uint8_t kLastRun = 0x00;
constexpr uint8_t kMoreRuns = 0x80;

// The write settings of the vendor mode data.
struct VendorMode {
  uint8_t mediumType = 0;
  uint8_t density = 0;
  uint32_t blockLength = 2048;
  // Only the low two bits are kept; bit 0 asks for a test write.
  uint8_t testBits = 0;
  // Kept so that MODE SENSE can give it back; the writes here do not depend on it.
  uint8_t dataForm = 0;
  uint8_t speed = 0;
  bool testWrite() const { return (testBits & 0x01) != 0; }
};

// Block sizes each density code of the block descriptor allows.
bool DensityFits(uint8_t density, uint32_t blockLength) {
  switch (density) {
    case 0x00:
      return true;
    case 0x01:
    case 0x81:
      return blockLength == 2048;
    case 0x82:
      return blockLength == 2324 || blockLength == 2336;
    case 0xC1:
      return blockLength == 2336;
    case 0x04:
      return blockLength == 2352;
    default:
      return false;
  }
}

// An announced area: its blocks and the sub-code the unit gives them.
struct Area {
  int32_t start = 0;
  int32_t count = 0;
  uint8_t p = 0;
  // Control in the high four bits and ADR in the low four, as in 41h for data and 01h for audio;
  // READ TOC answers the two halves the other way round.
  uint8_t control = 0;
  int track = 0;
  int index = 0;
  // Exclusive: an area of 150 blocks from -150 ends at 0, which is where the next one must start.
  int32_t end() const { return start + count; }
};

// A track as the announced areas lay it out.
struct LaidTrack {
  int number = 0;
  uint8_t control = 0;
  int32_t pregap = 0;
  int32_t start = 0;
  int32_t end = 0;  // of its last area
};

std::string Where(int32_t lba) {
  return std::to_string(lba);
}

// Holds the one session being announced and written, from its first area until CloseSession puts
// its tracks on the disc. A true return from Execute means the command was dealt with here, even
// if it was refused; false leaves it to the MMC core.
class JvcTeacDialect final : public Dialect {
 public:
  bool Execute(Unit& u, Command& c) override {
    if (u.config().writesByPage05)
      return ExecutePage05Unit(u, c);
    switch (c.cdb[0]) {
      case 0x15:
        ModeSelect(u, c);
        return true;
      case 0x1A:
        ModeSense(u, c);
        return true;
      case 0xB3:
        if (Ready(u, c))
          SetLimits(u, c);
        return true;
      case 0xC2:
        if (Ready(u, c))
          Subcode(u, c);
        return true;
      case 0x2A:
        if (Ready(u, c))
          Write(u, c);
        return true;
      case 0xE1:
        if (Ready(u, c))
          Flush(u, c, true);
        return true;
      case 0x35:
        // Without announced areas there is nothing of this dialect's to flush, so the core
        // answers.
        if (areas_.empty())
          return false;
        if (Ready(u, c))
          Flush(u, c, false);
        return true;
      case 0xE3:
        if (Ready(u, c))
          Fixate(u, c);
        return true;
      case 0xE4:
      case 0xEC:
        return true;
      case 0xE6: {
        const uint8_t answer[4] = {};
        u.Answer(c, answer, sizeof answer, sizeof answer);
        return true;
      }
      case 0xE7:
        u.CloseTray();
        return true;
      case 0xED:
        // The three bytes are checked for their number alone; their content changes nothing.
        c.parameterList = true;
        if (c.length != 3)
          u.Violate(c, sense::kParameterListLength, "ED takes a list of three bytes");
        return true;
      case 0x43:
        return ReadToc(u, c);
      default:
        return ExecuteReading(u, c);
    }
  }

 private:
  // The family's vendor forms of READ CAPACITY and of reading audio.
  static bool ExecuteReading(Unit& u, Command& c) {
    switch (c.cdb[0]) {
      case 0x25:
        // The plain form of READ CAPACITY, with another control byte, stays with the core.
        if (c.cdb[9] != 0x80)
          return false;
        if (Ready(u, c))
          Capacity(u, c);
        return true;
      case 0xD8:
        if (Ready(u, c))
          ReadCdda(u, c);
        return true;
      default:
        return false;
    }
  }

  // A unit that writes through page 05: the MMC core writes, this dialect
  // keeps the speed page and the family's reading commands.
  bool ExecutePage05Unit(Unit& u, Command& c) {
    switch (c.cdb[0]) {
      case 0x1A:
        if ((c.cdb[2] & 0x3F) != kSpeedPage)
          return false;
        SpeedPageSense(u, c);
        return true;
      case 0x15:
        // The length test comes first because the page code sits at byte 12, behind the header and
        // descriptor. Lists that do not begin with page 31h go to the core, which handles page 05.
        if (c.length < kHeader + kDescriptor + 2 || c.data[kHeader + kDescriptor] != kSpeedPage)
          return false;
        SpeedPageSelect(u, c);
        return true;
      case 0x43:
        // Only the raw form is taken here, so on these units a plain READ TOC goes to the core
        // without the blank check that ReadToc makes.
        return c.cdb[9] == 0x80 && ReadToc(u, c);
      default:
        return ExecuteReading(u, c);
    }
  }

  void SpeedPageSense(Unit& u, Command& c) {
    // The block length of these units lives in the shared write state, where the core's writes use
    // it, and not in mode_, of which only the speed is used for them.
    const uint32_t blockLength = u.writeState().blockLength;
    // The first byte counts what follows it, 15 of 16 bytes. The page starts at byte 12, so its
    // speed code is byte 14; bytes 9 to 11 receive the block length below.
    uint8_t data[16] = {
        15, 0, 0,          kDescriptor, blockLength == 2352 ? uint8_t{0x04} : uint8_t{0},
        0,  0, 0,          0,           0,
        0,  0, kSpeedPage, 2,           mode_.speed,
        0};
    Put24(&data[9], blockLength);
    u.Answer(c, data, sizeof data, c.cdb[4]);
  }

  // Header, block descriptor and page 31h alone; the descriptor's block
  // length is the unit's as for any list.
  void SpeedPageSelect(Unit& u, Command& c) {
    c.parameterList = true;
    const uint8_t* d = c.data;
    const uint32_t blockLength = Get24(d + 9);
    // The list must have exactly the shape that SpeedPageSense answers: 4 bytes of header, 8 of
    // descriptor and 4 of page. Block length and speed are stored only after every check, so a
    // refused list changes neither.
    if (c.cdb[4] != c.length || c.length != 16 || d[3] != kDescriptor || d[13] != 2 ||
        !DensityFits(d[4], blockLength) || (d[14] > 3 && d[14] != kFastestCode)) {
      u.Violate(c, sense::kInvalidFieldInParameterList,
                "speed list of " + std::to_string(c.length) + " bytes, density " +
                    std::to_string(d[4]) + ", code " + std::to_string(d[14]));
      return;
    }
    u.writeState().blockLength = blockLength;
    mode_.speed = d[14];
  }

  // Fails the command itself when the unit is not ready, so callers just skip their work and still
  // report the command as handled.
  static bool Ready(Unit& u, Command& c) {
    const Sense ready = u.ReadySense();
    if (!ready.good())
      u.Fail(c, ready);
    return ready.good();
  }

  // The answer to MODE SENSE(6) of `page`: header, block descriptor and
  // the page, or all of them in the unit's order.
  std::vector<uint8_t> ModeData(const Unit& u, uint8_t page) const {
    std::vector<uint8_t> data(kHeader + kDescriptor, 0);
    data[1] = mode_.mediumType;
    data[3] = kDescriptor;
    data[4] = mode_.density;
    Put24(&data[9], mode_.blockLength);
    const auto add = [&](std::initializer_list<uint8_t> bytes) {
      data.insert(data.end(), bytes.begin(), bytes.end());
    };
    if (page == kAllPages) {
      // What page 20h must fill so that the whole answer has the configured length. For 96 bytes:
      // 96 - 12 - 3 - 9 - 4 = 68, a two-byte page header and 66 zeros. The arithmetic is unsigned,
      // so a configured length below 30 would wrap around.
      const size_t others = u.config().areaModeDataLength - data.size() - 3 - 9 - 4;
      data.push_back(kOtherVendorPage);
      data.push_back(static_cast<uint8_t>(others - 2));
      data.resize(data.size() + others - 2, 0);
    }
    if (page == kAllPages || page == kTestWritePage)
      add({kTestWritePage, 1, mode_.testBits});
    if (page == kAllPages || page == kDataFormPage)
      add({kDataFormPage, 7, 0, 0, mode_.dataForm, 0, 0, 0, 0});
    if (page == kAllPages || page == kSpeedPage)
      add({kSpeedPage, 2, mode_.speed, 0});
    // The length byte does not count itself: 95 for an answer of 96 bytes. Being a single byte, it
    // limits the answer to 256.
    data[0] = static_cast<uint8_t>(data.size() - 1);
    return data;
  }

  void ModeSense(Unit& u, Command& c) {
    const uint8_t page = c.cdb[2] & 0x3F;
    if (page != kAllPages && page != kTestWritePage && page != kDataFormPage &&
        page != kSpeedPage) {
      u.Fail(c, sense::kInvalidFieldInCdb);
      return;
    }
    const auto data = ModeData(u, page);
    u.Answer(c, data.data(), data.size(), c.cdb[4]);
  }

  void ModeSelect(Unit& u, Command& c) {
    c.parameterList = true;
    const uint32_t length = c.cdb[4];
    if (length != c.length || length < kHeader) {
      u.Violate(c, sense::kParameterListLength,
                "mode list of " + std::to_string(length) + " bytes with " +
                    std::to_string(c.length) + " sent");
      return;
    }
    if (c.cdb[1] & 0x01) {
      u.Violate(c, sense::kSavingNotSupported, "these units keep no saved pages");
      return;
    }
    const uint8_t* d = c.data;
    // Changes gather in a copy that replaces mode_ only at the very end, so a list refused at a
    // later page leaves the earlier settings whole.
    VendorMode next = mode_;
    next.mediumType = d[1];
    size_t at = kHeader;
    // A list with no descriptor keeps the density and block length set before. A descriptor length
    // of 8 in a list too short to hold it falls through to the refusal below.
    if (d[3] == kDescriptor && length >= kHeader + kDescriptor) {
      next.density = d[4];
      next.blockLength = Get24(d + 9);
      at += kDescriptor;
    } else if (d[3] != 0) {
      u.Violate(c, sense::kInvalidFieldInParameterList,
                "block descriptor length " + std::to_string(d[3]));
      return;
    }
    if (!DensityFits(next.density, next.blockLength)) {
      u.Violate(c, sense::kInvalidFieldInParameterList,
                "density " + std::to_string(next.density) + " with blocks of " +
                    std::to_string(next.blockLength) + " bytes");
      return;
    }
    while (at < length) {
      // Both the two-byte page header and the body it promises must lie inside the list before
      // they are read. After a descriptor, page 21h with one byte of body ends at 12 + 2 + 1 = 15,
      // so a list of 15 bytes just holds it.
      if (at + 2 > length || at + 2 + d[at + 1] > length) {
        u.Violate(c, sense::kParameterListLength, "a page runs past the list");
        return;
      }
      const uint8_t code = d[at] & 0x3F;
      const uint8_t pageLength = d[at + 1];
      const uint8_t* body = d + at + 2;
      const bool fits = code == kOtherVendorPage || (code == kTestWritePage && pageLength == 1) ||
                        (code == kDataFormPage && pageLength == 7) ||
                        (code == kSpeedPage && pageLength == 2);
      // A page is accepted only with the page format bit (10h) set in the CDB; a list of header
      // and descriptor alone does not need it.
      if (!fits || !(c.cdb[1] & 0x10)) {
        u.Violate(c, sense::kInvalidFieldInParameterList,
                  "page " + std::to_string(code) + " of " + std::to_string(pageLength) + " bytes");
        return;
      }
      if (code == kTestWritePage)
        next.testBits = u.config().dropsTestWrite ? 0 : body[0] & 0x03;
      else if (code == kDataFormPage)
        next.dataForm = body[2];
      else if (code == kSpeedPage) {
        if (body[0] > 2 && body[0] != kFastestCode) {
          u.Violate(c, sense::kInvalidFieldInParameterList,
                    "speed code " + std::to_string(body[0]));
          return;
        }
        next.speed = body[0] == kFastestCode ? 2 : body[0];
      }
      at += 2u + pageLength;
    }
    // A unit that cannot run a test write refuses the list that asks for
    // one, as it refuses any field it does not support.
    if (next.testWrite() && !u.config().simulates) {
      u.Fail(c, sense::kInvalidFieldInParameterList);
      return;
    }
    // Simulation begins with the session's first area, so the flag must stay as it is until the
    // session is over. Other settings may still change between tracks.
    if (!areas_.empty() && next.testWrite() != mode_.testWrite()) {
      u.Violate(c, sense::kCommandSequenceError, "test write changed in the middle of a session");
      return;
    }
    mode_ = next;
  }

  // Where the session's first area must begin: the pregap of its first
  // track.
  static std::optional<NextTrack> SessionStart(Unit& u) { return u.disc().nextTrack(); }

  // First half of announcing an area: the range waits in pending_ until C2h brings its sub-code,
  // and only then counts as an area. Until that happens, a second B3h and any write are refused.
  void SetLimits(Unit& u, Command& c) {
    const auto start = static_cast<int32_t>(Get32(c.cdb + 2));
    const auto count = static_cast<int32_t>(Get32(c.cdb + 6));
    if (pending_) {
      u.Violate(c, sense::kCommandSequenceError,
                "limits from " + Where(pending_->start) + " were never given their sub-code");
      return;
    }
    int32_t expected = 0;
    if (areas_.empty()) {
      const auto next = SessionStart(u);
      if (!next) {
        u.Violate(c, sense::kCommandSequenceError, "the disc takes no further session");
        return;
      }
      // Areas leave no gaps. The first starts at the pregap of the disc's next track and each
      // later one at the end of the one before: after 150 blocks from -150 the next must start at
      // 0.
      expected = next->pregap;
    } else {
      expected = areas_.back().end();
    }
    if (start != expected || count <= 0 || start + count > u.disc().capacity) {
      u.Violate(c, sense::kLbaOutOfRange,
                "an area of " + std::to_string(count) + " blocks from " + Where(start) +
                    " where the next begins at " + Where(expected));
      return;
    }
    pending_ = Area{start, count};
  }

  void Subcode(Unit& u, Command& c) {
    c.parameterList = true;
    const uint32_t length = Get16(c.cdb + 7);
    if (length != c.length) {
      u.Violate(
          c, sense::kParameterListLength,
          "C2 of " + std::to_string(length) + " bytes with " + std::to_string(c.length) + " sent");
      return;
    }
    // The length tells the two uses of C2h apart. They cannot be confused, since the shortest
    // table has 23 bytes.
    if (length == 4)
      AreaSubcode(u, c);
    else
      TableOfContents(u, c);
  }

  void AreaSubcode(Unit& u, Command& c) {
    if (!pending_) {
      u.Violate(c, sense::kCommandSequenceError, "sub-code for an area never announced");
      return;
    }
    const uint8_t* d = c.data;
    Area area = *pending_;
    area.p = d[0];
    area.control = d[1];
    const bool bcd = IsBcd(d[2]) && IsBcd(d[3]);
    area.track = FromBcd(d[2]);
    area.index = FromBcd(d[3]);
    const auto session = SessionStart(u);
    const int first = session ? session->number : 0;
    // For a session's first area this serves only the message below; the order check handles that
    // case by itself.
    const int previous = areas_.empty() ? first - 1 : areas_.back().track;
    // A session starts with the first track's pregap; a track's areas go
    // from index 0 to index 1, and the next track follows.
    bool inOrder = false;
    if (areas_.empty())
      inOrder = area.track == first && area.index == 0;
    else if (area.track == previous)
      inOrder = area.index >= areas_.back().index;
    else
      inOrder = area.track == previous + 1;
    const bool fits = bcd && inOrder && area.p <= 1 &&
                      (area.control == 0x01 || area.control == 0x41) && area.track <= 99 &&
                      area.index <= 1;
    if (!fits) {
      u.Violate(c, sense::kInvalidFieldInParameterList,
                "sub-code p=" + std::to_string(d[0]) + " ctl/adr=" + std::to_string(d[1]) +
                    " track " + std::to_string(area.track) + " index " +
                    std::to_string(area.index) + " after track " + std::to_string(previous));
      return;
    }
    // Must come before the area is stored, because an empty list is what marks the start of the
    // session.
    if (areas_.empty() && mode_.testWrite())
      u.BeginSimulation();
    areas_.push_back(area);
    pending_.reset();
    // Until the first block is written, the write position is the start of the first area. Later
    // it is left to Write and EndTrack, so announcing another track does not move it.
    if (!written_)
      next_ = areas_.front().start;
  }

  // The tracks as the areas announced so far lay them out: each from its
  // first area, index 1 at its first area with index 1, to its last area's
  // end.
  std::vector<LaidTrack> Tracks() const {
    std::vector<LaidTrack> tracks;
    std::vector<bool> started;
    for (const Area& a : areas_) {
      if (tracks.empty() || tracks.back().number != a.track) {
        tracks.push_back({a.track, a.control, a.start, a.start, a.end()});
        started.push_back(false);
      }
      LaidTrack& t = tracks.back();
      if (a.index == 1 && !started.back()) {
        t.start = a.start;
        started.back() = true;
      }
      t.end = a.end();
    }
    return tracks;
  }

  // The table the host sent, checked point by point against `tracks` and
  // the lead-out; an empty text when it agrees.
  static std::string TocDisagrees(const uint8_t* d, size_t entries,
                                  const std::vector<LaidTrack>& tracks, int32_t leadOut) {
    if (d[0] != 0 || d[1] != 0 || d[2] != 0)
      return "the table's header is not zero";
    // One entry for each track plus A0, A1 and A2. This check has to precede the loop and the
    // three pointers below, which rely on it to stay inside the table.
    if (entries != tracks.size() + 3)
      return std::to_string(entries) + " entries for " + std::to_string(tracks.size()) + " tracks";
    // Digits that are not BCD give no value, which never equals the expected block, so such an
    // entry is refused without a check of its own.
    const auto time = [](const uint8_t* e) -> std::optional<int32_t> {
      if (!IsBcd(e[2]) || !IsBcd(e[3]) || !IsBcd(e[4]))
        return std::nullopt;
      return MsfToLba(Msf{static_cast<uint8_t>(FromBcd(e[2])), static_cast<uint8_t>(FromBcd(e[3])),
                          static_cast<uint8_t>(FromBcd(e[4]))});
    };
    for (size_t i = 0; i < tracks.size(); ++i) {
      const uint8_t* e = d + kTocHeader + kTocEntry * i;
      const LaidTrack& t = tracks[i];
      if (e[0] != t.control || !IsBcd(e[1]) || FromBcd(e[1]) != t.number ||
          time(e) != std::optional<int32_t>(t.start))
        return "entry " + std::to_string(i + 1) + " does not name track " +
               std::to_string(t.number) + " at " + Where(t.start);
    }
    const uint8_t* a0 = d + kTocHeader + kTocEntry * tracks.size();
    const uint8_t* a1 = a0 + kTocEntry;
    const uint8_t* a2 = a1 + kTocEntry;
    if (a0[1] != 0xA0 || !IsBcd(a0[2]) || FromBcd(a0[2]) != tracks.front().number)
      return "A0 does not name the first track";
    if (a1[1] != 0xA1 || !IsBcd(a1[2]) || FromBcd(a1[2]) != tracks.back().number)
      return "A1 does not name the last track";
    if (a2[1] != 0xA2 || time(a2) != std::optional<int32_t>(leadOut))
      return "A2 does not put the lead-out at " + Where(leadOut);
    return {};
  }

  void TableOfContents(Unit& u, Command& c) {
    const uint32_t length = c.length;
    // The least is one track and three points, 3 + 4 * 5 = 23 bytes; two tracks take 28, which
    // gives five entries.
    if (length < kTocHeader + 4 * kTocEntry || (length - kTocHeader) % kTocEntry != 0) {
      u.Violate(c, sense::kParameterListLength, "a table of " + std::to_string(length) + " bytes");
      return;
    }
    const size_t entries = (length - kTocHeader) / kTocEntry;
    if (!written_ && finished_.empty() && !areas_.empty()) {
      // Disc-at-once: the table comes before the blocks. Its tracks must be
      // where the areas put them; its lead-out is checked when the session
      // ends.
      const uint8_t* a2 = c.data + kTocHeader + kTocEntry * (entries - 1);
      const std::vector<LaidTrack> tracks = Tracks();
      // Decoded before its digits are checked. TocDisagrees then gets this same value as the
      // expected lead-out, so there it proves only the point code and the BCD digits; the range is
      // tested just below.
      const int32_t leadOut =
          MsfToLba(Msf{static_cast<uint8_t>(FromBcd(a2[2])), static_cast<uint8_t>(FromBcd(a2[3])),
                       static_cast<uint8_t>(FromBcd(a2[4]))});
      const std::string wrong = TocDisagrees(c.data, entries, tracks, leadOut);
      if (!wrong.empty() || leadOut <= tracks.back().start || leadOut > areas_.back().end()) {
        u.Violate(c, sense::kInvalidFieldInParameterList,
                  wrong.empty() ? "the lead-out lies outside the last track's areas" : wrong);
        return;
      }
      // From here on the session is disc-at-once: Flush looks at this value first and no longer
      // ends single tracks.
      discAtOnceLeadOut_ = leadOut;
      return;
    }
    // Track by track, the table is taken only when the position stands at the end of all areas, so
    // an area announced but not yet filled holds it off. A finished track implies at least one
    // area, which makes the access to the last one valid.
    if (finished_.empty() || next_ != areas_.back().end()) {
      u.Violate(c, sense::kCommandSequenceError, "a table of contents in the middle of a track");
      return;
    }
    const std::string wrong = TocDisagrees(c.data, entries, finished_, finished_.back().end);
    if (!wrong.empty()) {
      u.Violate(c, sense::kInvalidFieldInParameterList, wrong);
      return;
    }
    // Fixate insists on this flag, so the session closes only after a table that matched the
    // finished tracks.
    tocTaken_ = true;
  }

  void Write(Unit& u, Command& c) {
    c.blockWrite = true;
    const auto lba = static_cast<int32_t>(Get32(c.cdb + 2));
    const int32_t count = Get16(c.cdb + 7);
    // Recorded ahead of the checks, so a refused write also carries its address and count.
    c.firstBlock = lba;
    c.blockCount = count;
    const uint8_t control = c.cdb[9];
    if (control != kLastRun && control != kMoreRuns) {
      u.Violate(c, sense::kInvalidFieldInCdb, "control byte " + std::to_string(control));
      return;
    }
    // Widened to 64 bits because 65535 blocks times a 24-bit block length does not fit in 32.
    if (static_cast<uint64_t>(count) * mode_.blockLength != c.length) {
      u.Violate(c, sense::kDataPhaseError,
                std::to_string(count) + " blocks of " + std::to_string(mode_.blockLength) +
                    " bytes but " + std::to_string(c.length) + " bytes sent");
      return;
    }
    // The write must start exactly at next_ and stay inside the announced areas, with no
    // announcement half done. It may run across the border of two areas.
    if (areas_.empty() || pending_ || lba != next_ || lba + count > areas_.back().end()) {
      u.Violate(c, sense::kInvalidAddressForWrite,
                "a write of " + std::to_string(count) + " blocks at " + Where(lba) +
                    (areas_.empty() ? " with no area announced"
                                    : " where the next block is " + Where(next_) +
                                          " and the areas end at " + Where(areas_.back().end())));
      return;
    }
    int32_t allowed = count;
    if (mmc::CheckStreaming(u, c, lba, count, mode_.blockLength, &allowed)) {
      // Bit 40h is the data bit of the control half, so 41h stores Mode 1 and 01h audio. The area
      // holding the first block decides for the whole write.
      const bool data = (AreaAt(lba).control & 0x40) != 0;
      allowed = mmc::StoreBlocks(u, c, lba, allowed, c.data, mode_.blockLength,
                                 data ? TrackMode::Mode1 : TrackMode::Audio);
    }
    u.disc().markWritten(lba, allowed);
    written_ = true;
    // Advances by the blocks allowed and not by those asked for, so the next write must continue
    // where this one really stopped.
    next_ = lba + allowed;
    lastRunMarked_ = control == kLastRun;
  }

  // Needs at least one area, as the fallback is the last one; Write has made sure of that before
  // it calls.
  const Area& AreaAt(int32_t lba) const {
    for (const Area& a : areas_) {
      if (lba >= a.start && lba < a.end())
        return a;
    }
    return areas_.back();
  }

  void Flush(Unit& u, Command& c, bool vendor) {
    // In a disc-at-once session either flush closes the session once the position is at the
    // lead-out. Before that, E1h is refused and 35h simply succeeds, so a host may send 35h during
    // the write. Outside disc-at-once 35h has no effect and E1h ends the track.
    if (discAtOnceLeadOut_) {
      if (next_ == *discAtOnceLeadOut_)
        EndDiscAtOnce(u, c);
      else if (vendor)
        u.Violate(
            c, sense::kCommandSequenceError,
            "E1 at " + Where(next_) + " before the lead-out at " + Where(*discAtOnceLeadOut_));
      return;
    }
    if (!vendor)
      return;
    EndTrack(u, c);
  }

  // E1 after a track: the unit writes what is left of the announced areas
  // (the run-out) itself, as long as that is no more than a run-out.
  void EndTrack(Unit& u, Command& c) {
    const std::vector<LaidTrack> laid = Tracks();
    // Writing only the pregap is not enough: the position must have passed the start of the last
    // track.
    if (laid.empty() || !written_ || next_ <= laid.back().start) {
      u.Violate(c, sense::kCommandSequenceError, "E1 with no track written");
      return;
    }
    const LaidTrack& track = laid.back();
    const int32_t left = track.end - next_;
    if (left > kRunOutBlocks) {
      u.Violate(c, sense::kCommandSequenceError,
                "track " + std::to_string(track.number) + " ends " + std::to_string(left) +
                    " blocks before its areas do");
      return;
    }
    if (!lastRunMarked_) {
      u.Violate(c, sense::kCommandSequenceError,
                "the last run of track " + std::to_string(track.number) + " was not marked");
      return;
    }
    // If the areas end at 1000 and the host stopped at 998, the two blocks left count as written
    // and the position becomes 1000. The next track's area begins there, and its first write must
    // match the position.
    u.disc().markWritten(next_, left);
    next_ = track.end;
    finished_.push_back(track);
  }

  // Puts the session's tracks on the disc and closes it.
  void CloseSession(Unit& u, Command& c, const std::vector<LaidTrack>& tracks, bool finalize) {
    Medium& m = u.disc();
    // The session's number and lead-in are read before the session is added, while the disc still
    // describes the place where it goes.
    const auto next = m.nextTrack();
    if (!next) {
      u.Violate(c, sense::kCommandSequenceError, "the disc takes no further session");
      return;
    }
    Session s;
    s.number = next->session;
    s.leadIn = next->leadIn;
    m.sessions.push_back(s);
    for (const LaidTrack& laid : tracks) {
      Track t;
      t.number = laid.number;
      t.session = s.number;
      t.pregap = laid.pregap;
      t.start = laid.start;
      t.length = laid.end - laid.start;
      // Track keeps only the control half: 41h becomes 4 and 01h becomes 0.
      t.control = static_cast<uint8_t>(laid.control >> 4);
      t.mode = (laid.control & 0x40) ? TrackMode::Mode1 : TrackMode::Audio;
      t.complete = true;
      m.tracks.push_back(t);
    }
    m.closeSession(finalize);
    // Fixate passes finished_ itself as the tracks, and this empties it, so nothing may read them
    // after this line.
    Reset();
    mmc::FinishSession(u, c);
  }

  void EndDiscAtOnce(Unit& u, Command& c) {
    std::vector<LaidTrack> tracks = Tracks();
    // The areas may reach past the lead-out in the table, but the last track ends at the lead-out.
    // With a start of 0, a lead-out at 1000 and areas up to 1150, its length is 1000.
    tracks.back().end = *discAtOnceLeadOut_;
    CloseSession(u, c, tracks, true);
  }

  void Fixate(Unit& u, Command& c) {
    if (!tocTaken_) {
      u.Violate(c, sense::kCommandSequenceError,
                "E3 without a table of contents for the session's tracks");
      return;
    }
    // Control 80h in byte 5 finalizes the disc; another value closes just the session.
    // Disc-at-once always finalizes.
    CloseSession(u, c, finished_, c.cdb[5] == 0x80);
  }

  // Forgets the session but leaves mode_ alone, so block length, speed and test write carry over
  // to the next one.
  void Reset() {
    areas_.clear();
    finished_.clear();
    pending_.reset();
    discAtOnceLeadOut_.reset();
    written_ = false;
    tocTaken_ = false;
    lastRunMarked_ = false;
    next_ = 0;
  }

  static bool AnyClosed(const Medium& m) {
    for (const Session& s : m.sessions) {
      if (s.closed)
        return true;
    }
    return false;
  }

  // READ TOC: blank check until a session is closed; the control byte 80h
  // asks for the raw table in BCD.
  static bool ReadToc(Unit& u, Command& c) {
    if (!Ready(u, c))
      return true;
    const Medium& m = u.disc();
    if (!AnyClosed(m)) {
      u.Fail(c, sense::kBlankCheck);
      return true;
    }
    // With a closed session on the disc, the plain form goes to the core.
    if (c.cdb[9] != 0x80)
      return false;
    std::vector<uint8_t> data(4, 0);
    const auto point = [&](int session, uint8_t adrControl, uint8_t pointCode, Msf time,
                           Msf pointTime) {
      // Each point takes 11 bytes, with the times turned into BCD here. The point code is stored
      // as given, so callers convert track numbers themselves: track 12 is passed as 12h.
      const uint8_t d[11] = {static_cast<uint8_t>(session),
                             adrControl,
                             0,
                             pointCode,
                             ToBcd(time.minute),
                             ToBcd(time.second),
                             ToBcd(time.frame),
                             0,
                             ToBcd(pointTime.minute),
                             ToBcd(pointTime.second),
                             ToBcd(pointTime.frame)};
      data.insert(data.end(), d, d + sizeof d);
    };
    int last = 0;
    for (const Session& s : m.sessions) {
      if (!s.closed)
        continue;
      last = s.number;
      const Track* first = m.track(m.firstTrackOf(s.number));
      const Track* final = m.track(m.lastTrackOf(s.number));
      // ADR 1 goes in the high half and control in the low half, so a data track gives 14h.
      const auto control = static_cast<uint8_t>(0x10 | first->control);
      point(s.number, control, 0xA0, {}, {static_cast<uint8_t>(first->number), 0, 0});
      point(s.number, control, 0xA1, {}, {static_cast<uint8_t>(final->number), 0, 0});
      point(s.number, control, 0xA2, {}, LbaToMsf(s.leadOut));
      for (const Track& t : m.tracks) {
        if (t.session == s.number)
          point(s.number, static_cast<uint8_t>(0x10 | t.control), ToBcd(t.number), {},
                LbaToMsf(t.start));
      }
    }
    // Present only while the disc can take another session: it gives the place where that
    // session's first pregap would start and the disc's capacity.
    if (const auto next = m.nextTrack())
      point(last, 0x50, 0xB0, LbaToMsf(next->pregap), LbaToMsf(m.capacity));
    data[2] = 1;
    data[3] = static_cast<uint8_t>(last);
    // The length does not count its own two bytes. One closed session with one track and the B0h
    // point has five points, 4 + 5 * 11 = 59 bytes, and the field says 57.
    Put16(data.data(), static_cast<uint32_t>(data.size() - 2));
    u.Answer(c, data.data(), data.size(), Get16(c.cdb + 7));
    return true;
  }

  // READ CAPACITY with the control byte 80h: the last block a lead-out may
  // start at.
  static void Capacity(Unit& u, Command& c) {
    uint8_t data[8];
    Put32(data, static_cast<uint32_t>(u.disc().capacity));
    Put32(data + 4, kSectorBytes);
    u.Answer(c, data, sizeof data, sizeof data);
  }

  // D8: CD-DA blocks of 2352 bytes, or 2368 with the sub-channel Q behind.
  static void ReadCdda(Unit& u, Command& c) {
    const auto lba = static_cast<int32_t>(Get32(c.cdb + 2));
    const uint32_t count = Get32(c.cdb + 6);
    // The host's transfer length chooses the form: for two blocks, 4704 bytes mean 2352 each and
    // 4736 mean 2368. Testing for a count of zero first keeps the divisions valid.
    if (count == 0 || c.length % count != 0 ||
        (c.length / count != kSectorBytes && c.length / count != kSectorBytes + 16)) {
      u.Fail(c, sense::kInvalidFieldInCdb);
      return;
    }
    const uint32_t size = c.length / count;
    const Medium& m = u.disc();
    std::vector<uint8_t> data(c.length, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const auto at = lba + static_cast<int32_t>(i);
      // One unwritten block fails the whole read with its address, and no data is answered for the
      // blocks before it.
      if (!m.anyWritten(at, 1)) {
        u.Fail(c, sense::kBlankCheck, static_cast<uint32_t>(at));
        return;
      }
      const auto block = u.ReadBlock(at);
      // Blocks are laid out at the requested size; whatever a block does not fill in its slot
      // stays zero.
      std::copy(block.begin(), block.end(), data.begin() + static_cast<long>(i * size));
    }
    u.Answer(c, data.data(), data.size(), data.size());
  }

  VendorMode mode_;
  // Set by B3h and cleared once its sub-code is accepted; a refused sub-code leaves it waiting, so
  // the host can send another.
  std::optional<Area> pending_;
  std::vector<Area> areas_;
  // Tracks ended by E1h, in order; the table of contents is compared with them and E3h writes them
  // to the disc.
  std::vector<LaidTrack> finished_;
  std::optional<int32_t> discAtOnceLeadOut_;
  // The only block at which the next write may start.
  int32_t next_ = 0;
  bool written_ = false;
  bool tocTaken_ = false;
  bool lastRunMarked_ = false;
};

// The units of the family: SCSI-2 recorders on a SCSI bus with vendor mode
// data, at single and double speed (the TEAC units also at quadruple).
void JvcUnit(UnitConfig& u) {
  u.dialect = "jvc-teac";
  u.adapterId = "SCSI";
  u.maxTargets = 8;
  u.scsi2 = true;
  u.rawWriting = false;
  u.writeSpeeds = {1, 2};
  u.areaModeDataLength = 96;
}

// Variants first take the common settings and then change some; in the other order JvcUnit would
// overwrite those it also sets.
void FastJvcUnit(UnitConfig& u) {
  JvcUnit(u);
  u.maxReadSpeed = 6;
}

void TeacUnit(UnitConfig& u) {
  JvcUnit(u);
  u.writeSpeeds = {1, 2, 4};
  u.areaModeDataLength = 107;
}

// The TEAC CD-R56S writes as the page-05 units do, its page 05 of 0x36
// bytes behind a block descriptor, at up to sextuple speed.
void Page05TeacUnit(UnitConfig& u) {
  JvcUnit(u);
  u.writesByPage05 = true;
  u.discAtOnce = true;
  u.page05Length = 0x36;
  u.lenientPageLength = true;
  u.writeSpeeds = {1, 2, 4, 6};
}

// Each row ties a device name to its vendor, its model and the function that fills in its
// settings.
constexpr UnitProfile kProfiles[] = {
    {"Dev_JVC2010", "JVC", "XR-W2010", &JvcUnit},
    {"Dev_JVC2020", "JVC", "R2626", &FastJvcUnit},
    {"Dev_JVC2042", "JVC", "XR-W2042", &FastJvcUnit},
    {"Dev_TEAC", "TEAC", "CD-R50S", &TeacUnit},
    {"Dev_TEAC55S", "TEAC", "CD-R55S", &TeacUnit},
    {"Dev_TEAC56S", "TEAC", "CD-R56S", &Page05TeacUnit},
};

}  // namespace

std::unique_ptr<Dialect> MakeJvcTeacDialect() {
  return std::make_unique<JvcTeacDialect>();
}

std::span<const UnitProfile> JvcTeacProfiles() {
  return kProfiles;
}

}  // namespace emu
