// The P-Q sub-channel that raw writing (data block type 1) sends behind each
// 2352-byte block: 16 bytes, the 10 bytes of Q, its CRC (inverted CCITT CRC-16,
// big-endian) and four bytes whose last carries P in bit 7. A raw session is
// checked as a reader would decode it: every CRC, every running time, and the
// table of contents in the lead-in against the tracks the program area shows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/emu/medium.h"

namespace emu {

constexpr uint32_t kPqBytes = 16;

uint16_t QCrc(const uint8_t* q, size_t n = 10);
// Whether a reader takes the block for the lead-out: a good Q of mode 1
// whose track number is AA.
bool IsLeadOutQ(const uint8_t* pq);

class RawSessionCheck {
 public:
  RawSessionCheck(int32_t firstBlock, int session, int firstTrack)
      : expected_(firstBlock), session_(session), firstTrack_(firstTrack) {}

  // Takes the next block's sub-channel; blocks must come in address order.
  void Block(int32_t lba, const uint8_t* pq);
  // Compares the lead-in's table of contents with the program area and
  // returns the tracks found (empty when nothing made sense).
  std::vector<Track> Finish();

  const std::vector<std::string>& findings() const { return findings_; }
  // What a reader decodes: the lead-in's table of contents, the tracks of the
  // program area, the lead-out, then every finding. After Finish().
  std::string Report() const;
  bool leadOutSeen() const { return leadOut_ != kNone; }
  int32_t leadOut() const { return leadOut_; }

 private:
  static constexpr int32_t kNone = INT32_MIN;
  void Find(int32_t lba, const std::string& what);

  int32_t expected_;
  int session_;
  int firstTrack_;
  std::map<uint8_t, int32_t> toc_;  // POINT -> its P-time as a block address
  std::vector<Track> tracks_;
  bool indexOneSeen_ = false;
  int32_t pregapEnd_ = kNone;  // where the current pregap's countdown ends
  int32_t leadOut_ = kNone;
  std::vector<std::string> findings_;
};

}  // namespace emu
