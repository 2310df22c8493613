// A small bench for the emulator's own tests: one host with units, a fake
// clock, and command blocks sent through the ASPI request path exactly as the
// transport sends them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/aspi.h"
#include "platform/clock.h"
#include "platform/emu/bytes.h"
#include "platform/emu/host.h"
#include "platform/emu/sector_store.h"

namespace emu_test {

struct Reply {
  uint8_t aspi = 0;  // SendASPI32Command's answer
  uint8_t status = 0;
  uint8_t targetStatus = 0;
  uint8_t key = 0, asc = 0, ascq = 0;
  std::vector<uint8_t> data;
  bool good() const { return aspi == SS_COMP && targetStatus == STATUS_GOOD; }
  std::string sense() const;
};

class Bus {
 public:
  explicit Bus(emu::UnitConfig config = emu::DefaultUnit());

  emu::Unit& unit() { return *unit_; }
  emu::Host& host() { return host_; }
  platform::FakeClock& clock() { return clock_; }

  Reply In(std::vector<uint8_t> cdb, uint32_t length);
  Reply Out(std::vector<uint8_t> cdb, const std::vector<uint8_t>& data);
  Reply None(std::vector<uint8_t> cdb);
  Reply Send(std::vector<uint8_t> cdb, uint8_t direction, std::vector<uint8_t> data);

  // MODE SELECT(10) of page 05 as the unit reported it, after `edit`.
  template <typename Edit>
  Reply EditPage05(Edit edit) {
    const Reply sensed = In({0x5A, 0, 0x05, 0, 0, 0, 0, 0, 0xFF, 0}, 0xFF);
    std::vector<uint8_t> list(sensed.data.begin(),
                              sensed.data.begin() + emu::Get16(sensed.data.data()) + 2);
    list[0] = list[1] = 0;
    list[2] = 0;
    list[8] &= 0x3F;
    edit(&list[8]);
    return Out({0x55, 0x10, 0, 0, 0, 0, 0, static_cast<uint8_t>(list.size() >> 8),
                static_cast<uint8_t>(list.size()), 0},
               list);
  }
  // Write type, data block type, track mode, multi-session, test write.
  Reply SetWrite(uint8_t writeType, uint8_t blockType, uint8_t trackMode, uint8_t multi = 0,
                 bool test = false);
  Reply WriteAudio(int32_t lba, int32_t count, uint32_t seed = 1);
  Reply Sync() { return None({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }
  Reply CloseSession() { return None({0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}); }
  Reply TrackInfo(uint32_t address, uint8_t type = 1);
  int32_t NextWritable();

 private:
  platform::FakeClock clock_;
  emu::Host host_;
  emu::Unit* unit_;
};

// Audio that tells every block apart: each 32-bit word is (seed, block, word).
std::vector<uint8_t> AudioBlocks(int32_t lba, int32_t count, uint32_t seed);
bool BlockMatches(const std::vector<uint8_t>& block, int32_t lba, uint32_t seed);

// A folder of its own for a test's image files, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace emu_test
