// The recorded blocks of the program area, 2352 bytes each, from absolute
// time 00:00:00 (block -150, the first track's index 0) on: in memory for a
// unit that keeps no image, else in the image's .bin file so that a whole disc
// never has to fit in memory. A store that was given a file never falls back
// to memory: a block it cannot put in the file is a block not written.
#pragma once

#include <sys/types.h>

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

  // Keeps the blocks in `binPath` (created when missing, never through a
  // link); with a `limitBytes` above 0 the file may not grow past it, as
  // on a full disk. False with the reason when it cannot be opened; every
  // write then fails.
  bool Open(const std::string& binPath, uint64_t limitBytes = 0);
  bool Write(int32_t lba, const uint8_t* block);
  // `count` blocks from `lba` on, lying one after the other in `blocks`. Like
  // a drive's cache, the store gathers short runs of blocks and puts them
  // into the file in large writes; a long run goes in with what is gathered,
  // as far as it fills whole, aligned stretches of the file. False when a
  // block could not be kept: firstLost()
  // is the first one lost (an earlier run's, when putting that one into the
  // file failed) and error() says why.
  bool WriteRun(int32_t lba, const uint8_t* blocks, int32_t count);
  // Puts the gathered blocks into the file; false when they could not be
  // written (they are gone then, as from a drive whose medium failed).
  bool Flush();
  // Zeros where nothing was written.
  void Read(int32_t lba, uint8_t* out) const;
  // Forgets every block from `lba` on (a fresh disc: kStoreOrigin).
  bool Truncate(int32_t lba);
  // Makes the file reach up to `end` (exclusive), the blocks nothing was
  // written to as silence; a file that is longer stays as it is.
  bool Extend(int32_t end);
  int32_t firstLost() const { return firstLost_; }
  const std::string& error() const { return error_; }

 private:
  enum class Kind { Memory, File, Broken };

  bool Lost(int32_t lba, int error);
  off_t StagedEnd() const { return stagedAt_ + static_cast<off_t>(staged_.size()); }
  // Puts what is gathered and then `bytes` of `run` into the file up to the
  // last stretch boundary, and gathers the rest.
  bool WriteOut(const uint8_t* run, size_t bytes);

  Kind kind_ = Kind::Memory;
  int fd_ = -1;
  std::string path_;
  uint64_t limit_ = 0;
  int32_t firstLost_ = 0;
  std::string error_;
  std::unordered_map<int32_t, std::vector<uint8_t>> memory_;
  // The bytes not yet in the file, from file offset stagedAt_ on; its
  // memory is kept from run to run.
  std::vector<uint8_t> staged_;
  off_t stagedAt_ = 0;
};

}  // namespace emu
