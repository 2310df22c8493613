/*
 * Checks a cue sheet and lays it out as tracks and contiguous segments. ReadEntries decodes the
 * entries, drops those without a time and makes sure a lead-in and a lead-out entry enclose the
 * rest. ParseCueSheet then walks the inner entries, ending each segment where the next entry
 * begins, and sets the track lengths in a second pass once every pregap is known. The first broken
 * rule stops the parse with its reason in `why`, which success leaves untouched.
 */
#include "platform/emu/cue_sheet.h"

#include "platform/emu/bytes.h"

namespace emu {

namespace {

constexpr size_t kEntryBytes = 8;
constexpr uint8_t kLeadOutTrack = 0xAA;

// `host` tells blocks that the host sends from those the drive fills itself; `audio` is checked
// against the entry's control bits.
struct DataForm {
  uint8_t code;
  bool host;
  uint32_t blockSize;
  bool audio;
};

// The data forms this drive takes, audio and mode 1 data.
constexpr DataForm kDataForms[] = {
    {0x00, true, 2352, true},  {0x01, false, 2352, true},  {0x10, true, 2048, false},
    {0x11, true, 2352, false}, {0x14, false, 2048, false},
};

const DataForm* FindDataForm(uint8_t code) {
  for (const auto& f : kDataForms) {
    if (f.code == code)
      return &f;
  }
  return nullptr;
}

// Returns false so that a bool function can report and leave in one statement. `why` must not be
// null.
bool Fail(std::string* why, std::string text) {
  *why = std::move(text);
  return false;
}

struct Entry {
  uint8_t ctlAdr, tno, index, form;
  int32_t lba;
};

bool ReadEntries(const uint8_t* data, size_t length, std::vector<Entry>& out, std::string* why) {
  if (length == 0 || length % kEntryBytes != 0)
    return Fail(why, "cue sheet length " + std::to_string(length) + " is not whole entries");
  for (size_t at = 0; at < length; at += kEntryBytes) {
    const uint8_t* e = data + at;
    const uint8_t adr = e[0] & 0x0F;
    if (adr == 2 || adr == 3)
      continue;  // catalogue number and ISRC entries carry no time
    if (adr != 1)
      return Fail(why,
                  "entry " + std::to_string(at / kEntryBytes) + " has ADR " + std::to_string(adr));
    if (e[5] > 99 || e[6] > 59 || e[7] > 74)
      return Fail(why, "entry " + std::to_string(at / kEntryBytes) + " has an invalid time");
    // Track and index numbers are plain binary here, unlike in the Q sub-channel.
    if ((e[1] > 99 && e[1] != kLeadOutTrack) || e[2] > 99)
      return Fail(why,
                  "entry " + std::to_string(at / kEntryBytes) + " has no valid track or index");
    // Times become block addresses here: 00:02:00 gives 0, while a lead-in time such as 97:30:00
    // wraps to -11400.
    out.push_back({e[0], e[1], e[2], e[3], MsfToLba({e[5], e[6], e[7]})});
  }
  // Three is the least that works: lead-in, one track entry and lead-out.
  if (out.size() < 3 || out.front().tno != 0 || out.back().tno != kLeadOutTrack)
    return Fail(why, "a cue sheet runs from a lead-in entry to a lead-out entry");
  return true;
}

}  // namespace

std::optional<CueLayout> ParseCueSheet(const uint8_t* data, size_t length, int session,
                                       int firstTrack, int32_t capacity, std::string* why) {
  std::vector<Entry> entries;
  if (!ReadEntries(data, length, entries, why))
    return std::nullopt;
  CueLayout layout;
  int expectTrack = firstTrack;
  int lastIndex = -1;
  // The lead-in and lead-out entries are left out of the walk, yet entries[i + 1] always exists
  // because the lead-out follows the last inner entry.
  for (size_t i = 1; i + 1 < entries.size(); ++i) {
    const Entry& e = entries[i];
    const Entry& next = entries[i + 1];
    const int tno = e.tno;
    const int index = e.index;
    const DataForm* form = FindDataForm(e.form);
    if (!form) {
      Fail(why, "data form " + std::to_string(e.form) + " is not one this drive writes");
      return std::nullopt;
    }
    // Bit 0x40 is the data flag of the control nibble, so it must be set for data and clear for
    // audio: 0x41 with form 0x00 is refused.
    if (form->audio == ((e.ctlAdr & 0x40) != 0)) {
      Fail(why, "track " + std::to_string(tno) + " control does not fit its data form");
      return std::nullopt;
    }
    const bool newTrack = layout.tracks.empty() || tno != layout.tracks.back().number;
    if (newTrack) {
      if (tno != expectTrack || (index != 0 && index != 1)) {
        Fail(why, "track " + std::to_string(tno) + " index " + std::to_string(index) +
                      " is out of order");
        return std::nullopt;
      }
      // A length of zero means that index 01 has not been seen, so a track with only index 00
      // cannot be followed by another.
      if (!layout.tracks.empty() && !layout.tracks.back().length) {
        Fail(why, "track " + std::to_string(layout.tracks.back().number) + " has no index 01");
        return std::nullopt;
      }
      Track t;
      t.number = tno;
      t.session = session;
      // Both begin at the first entry. If that is index 00, the index 01 entry later moves start
      // and leaves pregap behind; if it is index 01, they stay equal.
      t.pregap = t.start = e.lba;
      t.control = e.ctlAdr >> 4;
      t.mode = form->audio ? TrackMode::Audio : TrackMode::Mode1;
      t.complete = true;
      layout.tracks.push_back(t);
      ++expectTrack;
    } else if (index != lastIndex + 1) {
      Fail(why,
           "track " + std::to_string(tno) + " index " + std::to_string(index) + " is out of order");
      return std::nullopt;
    }
    lastIndex = index;
    // Also compares the last inner entry with the lead-out. It keeps every segment at least one
    // block long, and so every track length positive.
    if (next.lba <= e.lba) {
      Fail(why, "cue sheet times do not rise after track " + std::to_string(tno) + " index " +
                    std::to_string(index));
      return std::nullopt;
    }
    Track& t = layout.tracks.back();
    if (index == 1) {
      t.start = e.lba;
      t.length = 1;  // marks that index 01 was seen; set for real below
    }
    layout.segments.push_back({e.lba, next.lba, tno, index, form->host, form->blockSize});
  }
  if (layout.tracks.empty() || !layout.tracks.back().length) {
    Fail(why, "the last track has no index 01");
    return std::nullopt;
  }
  layout.leadOut = entries.back().lba;
  // A track ends at the next one's pregap, not at its start: with track 1 starting at 0 and track
  // 2 having pregap 17850 and start 18000, track 1 gets length 17850.
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    const int32_t end = i + 1 < layout.tracks.size() ? layout.tracks[i + 1].pregap : layout.leadOut;
    layout.tracks[i].length = end - layout.tracks[i].start;
  }
  // The lead-out address is the first block after the program area, so one equal to the capacity
  // still fits.
  if (layout.leadOut > capacity) {
    Fail(why, "the lead-out at " + std::to_string(layout.leadOut) + " lies past the disc's end");
    return std::nullopt;
  }
  return layout;
}

}  // namespace emu
