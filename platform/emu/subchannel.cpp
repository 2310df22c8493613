/*
 * Decodes a raw session block by block and records what disagrees. Block() sorts each good Q frame
 * of mode 1 by its track number: 0 fills the lead-in's table, AA marks the lead-out, and others
 * build the track list. Finish() then compares that table with the tracks and the lead-out, so it
 * belongs after the last block, and Report() after it. Problems become findings and do not stop
 * the check.
 */
#include "platform/emu/subchannel.h"

#include <cstdio>

#include "platform/emu/bytes.h"

namespace emu {

namespace {

// Keeps a session that is wrong throughout from filling memory; later findings are dropped, so the
// count in Report() stops at 50.
constexpr size_t kMaxFindings = 50;

int32_t BcdTime(const uint8_t* p) {
  return MsfToLba({FromBcd(p[0]), FromBcd(p[1]), FromBcd(p[2])});
}

// Minutes may be any BCD value up to 99; seconds end at 59 and frames at 74.
bool BcdTimeValid(const uint8_t* p) {
  return IsBcd(p[0]) && IsBcd(p[1]) && IsBcd(p[2]) && FromBcd(p[1]) < 60 && FromBcd(p[2]) < 75;
}

// A running time within a track or the lead-out, which has no offset.
int32_t BcdFrames(const uint8_t* p) {
  return FramesOf({FromBcd(p[0]), FromBcd(p[1]), FromBcd(p[2])});
}

}  // namespace

// Starts from 0 and inverts the result, so ten zero bytes give FFFF and an all-zero sub-channel
// does not pass as good.
uint16_t QCrc(const uint8_t* q, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(q[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
  }
  return static_cast<uint16_t>(~crc);
}

void RawSessionCheck::Find(int32_t lba, const std::string& what) {
  if (findings_.size() < kMaxFindings)
    findings_.push_back("block " + std::to_string(lba) + ": " + what);
}

bool IsLeadOutQ(const uint8_t* pq) {
  return QCrc(pq) == Get16(pq + 10) && (pq[0] & 0x0F) == 1 && pq[1] == 0xAA;
}

void RawSessionCheck::Block(int32_t lba, const uint8_t* pq) {
  if (lba != expected_)
    Find(lba, "sub-channel out of order");
  // Follows the block that came, not the one expected, so one gap gives one finding.
  expected_ = lba + 1;
  if (QCrc(pq) != Get16(pq + 10)) {
    Find(lba, "Q CRC does not match");
    return;
  }
  const uint8_t adr = pq[0] & 0x0F;
  if (adr != 1)
    return;  // catalogue number and ISRC frames carry no running time
  const uint8_t tno = pq[1];
  const uint8_t point = pq[2];
  if (tno == 0) {
    if (!BcdTimeValid(pq + 3) || !BcdTimeValid(pq + 7)) {
      Find(lba, "lead-in Q time is not BCD");
      return;
    }
    if (BcdTime(pq + 3) != lba)
      Find(lba, "lead-in running time does not match the block");
    const int32_t ptime = BcdTime(pq + 7);
    // For a track or A2 the P-time is an address. For A0 and A1 its minute byte is a track number,
    // so that raw byte replaces the address below, after the comparison with the earlier entry.
    // Track 12 is kept as 0x12, which is 18, until Finish() decodes it.
    const auto [it, fresh] = toc_.emplace(point, ptime);
    if (!fresh && point != 0xA0 && point != 0xA1 && it->second != ptime)
      Find(lba, "lead-in entries for the same point disagree");
    if (!fresh && (point == 0xA0 || point == 0xA1) && pq[7] != static_cast<uint8_t>(it->second))
      Find(lba, "lead-in entries for the same point disagree");
    if (point == 0xA0 || point == 0xA1)
      it->second = pq[7];
    return;
  }
  if (!BcdTimeValid(pq + 7) || !BcdTimeValid(pq + 3)) {
    Find(lba, "Q time is not BCD");
    return;
  }
  if (BcdTime(pq + 7) != lba)
    Find(lba, "Q absolute time does not match the block");
  const int32_t relative = BcdFrames(pq + 3);
  if (tno == 0xAA) {
    // The first lead-out block seen sets the origin, so its own relative time must be 0.
    if (leadOut_ == kNone)
      leadOut_ = lba;
    if (relative != lba - leadOut_)
      Find(lba, "Q relative time does not count from the lead-out start");
    return;
  }
  if (leadOut_ != kNone) {
    Find(lba, "program area after the lead-out");
    return;
  }
  const int number = FromBcd(tno);
  const int index = FromBcd(point);
  if (tracks_.empty() || tracks_.back().number != number) {
    // Numbers must rise by one from the session's first track. A block that breaks this adds no
    // track, so the blocks after it with the same number are reported too.
    if (number != (tracks_.empty() ? firstTrack_ : tracks_.back().number + 1)) {
      Find(lba, "track " + std::to_string(number) + " out of order");
      return;
    }
    Track t;
    t.number = number;
    t.session = session_;
    // Both start here; index 1 moves the start later, and a track without a pregap keeps them
    // equal.
    t.pregap = t.start = lba;
    t.control = pq[0] >> 4;
    // Control bit 2 marks data. Q does not tell the data modes apart, so a data track is entered
    // as mode 1.
    t.mode = t.control & 0x04 ? TrackMode::Mode1 : TrackMode::Audio;
    t.complete = true;
    tracks_.push_back(t);
    indexOneSeen_ = false;
    pregapEnd_ = kNone;
  }
  Track& t = tracks_.back();
  if (index == 0 && !indexOneSeen_) {
    // The pregap counts down and would reach zero where index 1 begins.
    if (pregapEnd_ == kNone)
      pregapEnd_ = lba + relative;
    else if (lba + relative != pregapEnd_)
      Find(lba, "Q relative time does not count down through the pregap");
  } else {
    // Only the first index 1 block sets the start; higher indexes go on counting from it.
    if (index == 1 && !indexOneSeen_) {
      t.start = lba;
      indexOneSeen_ = true;
      if (pregapEnd_ != kNone && pregapEnd_ != lba)
        Find(lba, "Q relative time of the pregap does not end where index 1 begins");
    }
    if (relative != lba - t.start)
      Find(lba, "Q relative time does not count from index 1");
  }
  // Taken from the address, not counted, so blocks skipped for a bad CRC are included once a later
  // good one arrives.
  t.length = lba + 1 - t.start;
}

std::string RawSessionCheck::Report() const {
  std::string out = "raw session " + std::to_string(session_) + "\nlead-in:";
  // Values print in decimal, so an A1 entry for track 12 reads A1=18.
  for (const auto& [point, value] : toc_) {
    char entry[32];
    std::snprintf(entry, sizeof entry, " %02X=%d", point, value);
    out += entry;
  }
  out += "\n";
  for (const auto& t : tracks_) {
    out += "track " + std::to_string(t.number) + " index0 " + std::to_string(t.pregap) +
           " index1 " + std::to_string(t.start) + " length " + std::to_string(t.length) +
           " control " + std::to_string(t.control) + "\n";
  }
  out += "lead-out " + (leadOut_ == kNone ? std::string("none") : std::to_string(leadOut_)) + "\n";
  out += std::to_string(findings_.size()) + " finding(s)\n";
  for (const auto& f : findings_)
    out += f + "\n";
  return out;
}

// Call it once, since each call adds its findings again.
std::vector<Track> RawSessionCheck::Finish() {
  if (leadOut_ == kNone)
    Find(expected_, "no lead-out was written");
  for (const auto& t : tracks_) {
    // The table is keyed by the BCD byte as sent: track 12 is under 0x12.
    const auto it = toc_.find(ToBcd(t.number));
    if (it == toc_.end())
      Find(t.start, "track " + std::to_string(t.number) + " is missing from the lead-in");
    else if (it->second != t.start)
      Find(t.start,
           "track " + std::to_string(t.number) + " starts elsewhere than the lead-in says");
  }
  if (!tracks_.empty()) {
    const auto a0 = toc_.find(0xA0);
    const auto a1 = toc_.find(0xA1);
    if (a0 == toc_.end() || FromBcd(static_cast<uint8_t>(a0->second)) != tracks_.front().number)
      Find(tracks_.front().start, "lead-in A0 does not name the first track");
    if (a1 == toc_.end() || FromBcd(static_cast<uint8_t>(a1->second)) != tracks_.back().number)
      Find(tracks_.back().start, "lead-in A1 does not name the last track");
  }
  const auto a2 = toc_.find(0xA2);
  if (leadOut_ != kNone && (a2 == toc_.end() || a2->second != leadOut_))
    Find(leadOut_, "lead-in A2 does not point at the lead-out");
  return tracks_;
}

}  // namespace emu
