/*
 * Reads and compares what a SCSI layer library answers, and makes the test medium those answers
 * are checked against. SgLayer binds the library's exports in Load, which has to succeed before
 * Exec or Reason calls through them. Exec fills a request block, sends it and turns the finished
 * block into an Outcome through Read and ReadSense. MakeMedium and PatternMismatch share
 * PatternWord, so written and expected data follow one formula.
 */
#include "tools/sg_probe/probe_support.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace sg_probe {

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The field need not end in a null byte: strnlen stops at size. For an all-blank field
// find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is erased.
std::string Trimmed(const char* field, size_t size) {
  std::string text(field, strnlen(field, size));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

// With 512 words a block, word 3 of block 100 holds 100 * 512 + 3 = 51203.
uint32_t PatternWord(uint32_t lba, uint32_t word) {
  return lba * kWordsPerBlock + word;
}

// For data read from block 100, byte 2052 lies in block 101, word 1, so 51713 is expected there.
// One to three bytes left over at the end are not compared.
std::string PatternMismatch(const std::vector<uint8_t>& data, uint32_t lba) {
  for (size_t at = 0; at + 4 <= data.size(); at += 4) {
    uint32_t word = 0;
    std::memcpy(&word, &data[at], 4);
    const uint32_t block = lba + static_cast<uint32_t>(at / kBlockSize);
    const auto index = static_cast<uint32_t>((at % kBlockSize) / 4);
    if (word != PatternWord(block, index))
      return "byte " + std::to_string(at) + " differs from the medium (block " +
             std::to_string(block) + ")";
  }
  return {};
}

bool MakeMedium(const std::string& path, uint32_t blocks) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint32_t> block(kWordsPerBlock);
  for (uint32_t lba = 0; lba < blocks && out; ++lba) {
    for (uint32_t i = 0; i < kWordsPerBlock; ++i)
      block[i] = PatternWord(lba, i);
    out.write(reinterpret_cast<const char*>(block.data()), kBlockSize);
  }
  // A failed open or write leaves the stream in its failed state, so this one result covers the
  // earlier steps too.
  return static_cast<bool>(out.flush());
}

std::string Sense::Text() const {
  char text[16];
  std::snprintf(text, sizeof text, "%X/%02X/%02X", key, asc, ascq);
  return text;
}

Sense ReadSense(const uint8_t* sense) {
  // The top bit is masked off because it is a validity flag, not part of the response code: 0xF0
  // counts as 0x70, the fixed format. Codes from 0x72 on keep key, asc and ascq in bytes 1 to 3.
  if ((sense[0] & 0x7F) >= 0x72)
    return {sense[1] & 0x0Fu, sense[2], sense[3]};
  return {sense[2] & 0x0Fu, sense[12], sense[13]};
}

std::string Outcome::Text() const {
  return "SRB status " + Hex(status) + ", host status " + Hex(hostStatus) + ", target status " +
         Hex(targetStatus) + ", sense " + sense.Text();
}

namespace {

struct Notice : AspiCompletion {
  std::atomic<int> calls{0};
};

void Notify(AspiCompletion* self) {
  static_cast<Notice*>(self)->calls++;
}

}  // namespace

// Block address and count go in high byte first: block 264 becomes 0, 0, 1, 8.
std::vector<uint8_t> Read10(uint32_t lba, uint16_t blocks) {
  return {0x28,
          0,
          static_cast<uint8_t>(lba >> 24),
          static_cast<uint8_t>(lba >> 16),
          static_cast<uint8_t>(lba >> 8),
          static_cast<uint8_t>(lba),
          0,
          static_cast<uint8_t>(blocks >> 8),
          static_cast<uint8_t>(blocks),
          0};
}

// The SCSI generic nodes the kernel lists, with their device types.
std::vector<std::pair<std::string, int>> SgNodes() {
  std::vector<std::pair<std::string, int>> nodes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/scsi_generic", error)) {
    std::ifstream in(entry.path() / "device" / "type");
    // Stays -1 when the type file cannot be opened, which matches no device type.
    int type = -1;
    in >> type;
    nodes.emplace_back(entry.path().filename().string(), type);
  }
  // Names sort as text, so sg10 comes before sg2.
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

bool SgLayer::Load(const std::string& path, std::string* error) {
  if (!library_.Load(path)) {
    *error = library_.error();
    return false;
  }
  support = library_.Get<GetASPI32SupportInfoFn>("GetASPI32SupportInfo");
  send = library_.Get<SendASPI32CommandFn>("SendASPI32Command");
  describe = library_.Get<GetASPI32LayerDescriptionFn>("GetASPI32LayerDescription");
  busyReason = library_.Get<GetASPI32BusyReasonFn>("GetASPI32BusyReason");
  if (!support || !send || !describe || !busyReason) {
    *error = path + ": an export is missing: " + library_.error();
    return false;
  }
  return true;
}

std::string SgLayer::Reason(uint8_t hostAdapter) const {
  char text[512] = {};
  const uint32_t length = busyReason(hostAdapter, 0, text, sizeof text);
  return length < sizeof text ? std::string(text, length) : std::string();
}

Outcome SgLayer::Exec(uint8_t hostAdapter, const std::vector<uint8_t>& cdb, uint8_t direction,
                      uint8_t* buffer, uint32_t length, std::string* fault) const {
  SRB_ExecSCSICmd block{};
  Notice notice;
  notice.notify = Notify;
  // Fill clears the whole block, so the completion pointer has to be set after it.
  Fill(block, hostAdapter, cdb, direction | SRB_EVENT_NOTIFY, buffer, length);
  block.completion = &notice;
  const auto status = static_cast<uint8_t>(send(&block));
  Outcome outcome = Read(block);
  if (status != outcome.status || status == SS_PENDING)
    *fault = "returned " + Hex(status) + " with the block at " + Hex(outcome.status);
  else if (notice.calls != 1)
    *fault = "completion told " + std::to_string(notice.calls.load()) + " times";
  return outcome;
}

// The command must fit block.cdb, since its length is copied unchecked.
void SgLayer::Fill(SRB_ExecSCSICmd& block, uint8_t hostAdapter, const std::vector<uint8_t>& cdb,
                   uint8_t flags, uint8_t* buffer, uint32_t length) {
  block = SRB_ExecSCSICmd{};
  block.command = SC_EXEC_SCSI_CMD;
  block.hostAdapter = hostAdapter;
  block.flags = flags;
  block.bufferLength = length;
  block.buffer = buffer;
  block.senseLength = sizeof block.sense;
  block.cdbLength = static_cast<uint8_t>(cdb.size());
  std::memcpy(block.cdb, cdb.data(), cdb.size());
}

uint8_t SgLayer::Status(SRB_ExecSCSICmd& block) {
  return std::atomic_ref<uint8_t>(block.status).load(std::memory_order_acquire);
}

Outcome SgLayer::Read(SRB_ExecSCSICmd& block) {
  Outcome outcome;
  // The status is loaded first: its acquire order makes the fields read below it complete once it
  // is no longer pending.
  outcome.status = Status(block);
  outcome.hostStatus = block.hostAdapterStatus;
  outcome.targetStatus = block.targetStatus;
  outcome.sense = ReadSense(block.sense);
  return outcome;
}

}  // namespace sg_probe
