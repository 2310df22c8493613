// The recorded blocks of the program area, 2352 bytes each, from absolute
// time 00:00:00 (block -150, the first track's index 0) on: in memory, or in
// the image's .bin file so that a whole disc never has to fit in memory.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace emu {

constexpr uint32_t kSectorBytes = 2352;
constexpr int32_t kStoreOrigin = -150;

class SectorStore {
 public:
  SectorStore() = default;
  ~SectorStore();
  SectorStore(const SectorStore&) = delete;
  SectorStore& operator=(const SectorStore&) = delete;

  // Keeps the blocks in `binPath` (created when missing); false when it
  // cannot be opened, and the store stays in memory.
  bool Open(const std::string& binPath);
  bool Write(int32_t lba, const uint8_t* block);
  // `count` blocks from `lba` on, lying one after the other in `blocks`. Like
  // a drive's cache, the store gathers a run of blocks and puts it into the
  // file in large writes; false when a write into the file failed.
  bool WriteRun(int32_t lba, const uint8_t* blocks, int32_t count);
  // Puts the gathered blocks into the file; false when they could not be
  // written (they are gone then, as from a drive whose medium failed).
  bool Flush();
  // Zeros where nothing was written.
  void Read(int32_t lba, uint8_t* out) const;
  // Forgets every block from `lba` on (a fresh disc: kStoreOrigin).
  bool Truncate(int32_t lba);

 private:
  int fd_ = -1;
  std::unordered_map<int32_t, std::vector<uint8_t>> memory_;
  // The run not yet in the file; its memory is kept from run to run.
  std::vector<uint8_t> staged_;
  int32_t stagedLba_ = 0;
};

}  // namespace emu
