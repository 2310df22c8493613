/*
 * Turns command blocks into ASPI requests, runs them through the emulated host and returns status,
 * sense and data as one Reply. In, Out and None differ only in direction and buffer and end in
 * Send; the write and track helpers build on them. Block contents follow from address and seed
 * alone, so a test can recompute what it wrote instead of keeping it.
 */
#include "emu_bus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace emu_test {

std::string Reply::sense() const {
  char text[16];
  std::snprintf(text, sizeof text, "%X/%02X/%02X", key, asc, ascq);
  return text;
}

// clock_ is declared ahead of host_, so it is built before and destroyed after the host that was
// given its address.
Bus::Bus(emu::UnitConfig config) : host_(&clock_) {
  unit_ = &host_.AddUnit(std::move(config));
}

Reply Bus::Send(std::vector<uint8_t> cdb, uint8_t direction, std::vector<uint8_t> data) {
  SRB_ExecSCSICmd srb{};
  srb.command = SC_EXEC_SCSI_CMD;
  srb.hostAdapter = static_cast<uint8_t>(unit_->config().hostAdapter);
  srb.target = static_cast<uint8_t>(unit_->config().target);
  srb.flags = direction;
  srb.bufferLength = static_cast<uint32_t>(data.size());
  srb.buffer = data.empty() ? nullptr : data.data();
  srb.senseLength = 32;
  srb.cdbLength = static_cast<uint8_t>(cdb.size());
  std::memcpy(srb.cdb, cdb.data(), cdb.size());
  Reply r;
  r.aspi = static_cast<uint8_t>(host_.Send(&srb));
  r.status = srb.status;
  r.targetStatus = srb.targetStatus;
  // Fixed-format sense has the key in the low half of byte 2 and the two codes in bytes 12 and 13.
  r.key = srb.sense[2] & 0x0F;
  r.asc = srb.sense[12];
  r.ascq = srb.sense[13];
  r.data = std::move(data);
  return r;
}

// The 0xEE fill keeps bytes the unit never wrote from passing as zeros.
Reply Bus::In(std::vector<uint8_t> cdb, uint32_t length) {
  return Send(std::move(cdb), SRB_DIR_IN, std::vector<uint8_t>(length, 0xEE));
}

Reply Bus::Out(std::vector<uint8_t> cdb, const std::vector<uint8_t>& data) {
  return Send(std::move(cdb), SRB_DIR_OUT, data);
}

Reply Bus::None(std::vector<uint8_t> cdb) {
  return Send(std::move(cdb), SRB_DIR_NONE, {});
}

Reply Bus::SetWrite(uint8_t writeType, uint8_t blockType, uint8_t trackMode, uint8_t multi,
                    bool test) {
  return EditPage05([&](uint8_t* p) {
    // The upper three bits stay as the unit reported them; a test write of type 2 makes the lower
    // five 0x12.
    p[2] = static_cast<uint8_t>((p[2] & 0xE0) | (test ? 0x10 : 0) | writeType);
    p[3] = static_cast<uint8_t>(multi << 6 | trackMode);
    p[4] = blockType;
  });
}

Reply Bus::WriteAudio(int32_t lba, int32_t count, uint32_t seed) {
  std::vector<uint8_t> cdb(12, 0);
  cdb[0] = 0xAA;
  // A pregap address goes out in two's complement: -150 is FFFFFF6A.
  emu::Put32(&cdb[2], static_cast<uint32_t>(lba));
  emu::Put32(&cdb[6], static_cast<uint32_t>(count));
  return Out(cdb, AudioBlocks(lba, count, seed));
}

Reply Bus::TrackInfo(uint32_t address, uint8_t type) {
  std::vector<uint8_t> cdb{0x52, type, 0, 0, 0, 0, 0, 0, 36, 0};
  emu::Put32(&cdb[2], address);
  return In(cdb, 36);
}

int32_t Bus::NextWritable() {
  const Reply r = TrackInfo(0xFF);
  EXPECT_TRUE(r.good()) << r.sense();
  return static_cast<int32_t>(emu::Get32(&r.data[12]));
}

std::vector<uint8_t> AudioBlocks(int32_t lba, int32_t count, uint32_t seed) {
  std::vector<uint8_t> data(static_cast<size_t>(count) * emu::kSectorBytes);
  for (int32_t b = 0; b < count; ++b) {
    for (uint32_t w = 0; w < emu::kSectorBytes / 4; ++w) {
      // A 2352-byte sector holds 588 words, so w fits in the low 10 bits, with the block number
      // above it and the seed in the top four.
      const uint32_t word = seed << 28 ^ static_cast<uint32_t>(lba + b) << 10 ^ w;
      std::memcpy(&data[(static_cast<size_t>(b) * emu::kSectorBytes) + w * 4], &word, 4);
    }
  }
  return data;
}

bool BlockMatches(const std::vector<uint8_t>& block, int32_t lba, uint32_t seed) {
  return block == AudioBlocks(lba, 1, seed);
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/emu-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place. If it fails, path_ stays empty and the destructor
  // removes nothing.
  if (mkdtemp(pattern.data()))
    path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty())
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace emu_test
