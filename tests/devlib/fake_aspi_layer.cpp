/*
 * Stands in for the ASPI manager by routing two plain functions through one global pointer to the
 * live object. Send switches on the request code in a block's first byte; for a SCSI command it
 * logs the command, picks an answer and copies it into the caller's block. A pending answer keeps
 * just the block's address, so the caller must keep the block alive until CompletePending or an
 * abort ends it.
 */
#include "tests/devlib/fake_aspi_layer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/devlib/aspi_transport.h"

namespace devlib_test {
namespace {

// The entry points get no context argument, so they reach the object through this pointer.
FakeAspiLayer* active = nullptr;

uint32_t FakeSupportInfo() {
  // Status in the second byte, adapter count in the lowest: one adapter.
  return (uint32_t{SS_COMP} << 8) | 1;
}

uint32_t FakeSendCommand(void* srb) {
  return active->Send(srb);
}

// Writes exactly width bytes, cutting longer text and padding shorter, so out must already reach
// at + width.
void PadInto(Bytes& out, size_t at, std::string_view text, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    out[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
  }
}

}  // namespace

ScsiAnswer ScsiAnswer::Ok(Bytes data) {
  ScsiAnswer answer;
  answer.dataIn = std::move(data);
  return answer;
}

ScsiAnswer ScsiAnswer::Check(uint8_t senseKey, uint8_t asc, uint8_t ascq) {
  ScsiAnswer answer;
  answer.aspiStatus = SS_ERR;
  answer.sense.assign(18, 0);
  answer.sense[0] = 0x70;
  answer.sense[2] = senseKey;
  // Bytes that follow byte 7: 18 - 8 = 10.
  answer.sense[7] = 10;
  answer.sense[12] = asc;
  answer.sense[13] = ascq;
  return answer;
}

FakeAspiLayer::FakeAspiLayer() {
  if (active != nullptr) {
    throw std::logic_error("one fake ASPI layer at a time");
  }
  active = this;
  zelk::InstallAspiEntryPoints({&FakeSupportInfo, &FakeSendCommand, nullptr});
}

FakeAspiLayer::~FakeAspiLayer() {
  // Unload while active is still set, so a call arriving during the unload would not go through
  // null.
  zelk::UnloadAspiLibrary();
  active = nullptr;
}

void FakeAspiLayer::Push(ScsiAnswer answer) {
  queue_.push_back(std::move(answer));
}

void FakeAspiLayer::Standing(uint8_t opcode, ScsiAnswer answer) {
  standing_[opcode] = std::move(answer);
}

void FakeAspiLayer::SetAdapter(std::string_view identifier, uint8_t maxTargets) {
  adapterId_ = identifier;
  maxTargets_ = maxTargets;
}

std::vector<Bytes> FakeAspiLayer::Cdbs() const {
  std::vector<Bytes> cdbs;
  for (const RecordedCommand& command : commands_) {
    cdbs.push_back(command.cdb);
  }
  return cdbs;
}

ScsiAnswer FakeAspiLayer::NextAnswer(const RecordedCommand& command) {
  // Each queued answer is used once; next_ moves on and the vector is kept.
  if (next_ < queue_.size()) {
    return queue_[next_++];
  }
  // With a responder set, the standing answers below are not reached.
  if (responder_) {
    return responder_(command);
  }
  const auto standing = standing_.find(command.cdb[0]);
  if (standing != standing_.end()) {
    return standing->second;
  }
  ++unscripted_;
  return ScsiAnswer::Check(0x05, 0x20, 0x00);
}

void FakeAspiLayer::Apply(const ScsiAnswer& answer, SRB_ExecSCSICmd& block) {
  if ((block.flags & SRB_DIR_IN) != 0 && block.buffer != nullptr) {
    const size_t n = std::min<size_t>(answer.dataIn.size(), block.bufferLength);
    std::copy_n(answer.dataIn.begin(), n, block.buffer);
  }
  // Clear first, so sense from an earlier command in a reused block cannot pass for this one's.
  std::memset(block.sense, 0, sizeof block.sense);
  std::copy_n(answer.sense.begin(), std::min(answer.sense.size(), sizeof block.sense), block.sense);
  block.targetStatus = answer.aspiStatus == SS_COMP ? STATUS_GOOD : STATUS_CHKCOND;
  block.status = answer.aspiStatus;
}

void FakeAspiLayer::CompletePending(const ScsiAnswer& answer) {
  if (pendingBlock_ != nullptr) {
    Apply(answer, *pendingBlock_);
    pendingBlock_ = nullptr;
  }
}

uint32_t FakeAspiLayer::Send(void* srb) {
  switch (static_cast<uint8_t*>(srb)[0]) {
    case SC_HA_INQUIRY: {
      auto& block = *static_cast<SRB_HAInquiry*>(srb);
      std::memset(block.adapterId, 0, sizeof block.adapterId);
      std::memcpy(block.adapterId, adapterId_.data(),
                  std::min(adapterId_.size(), sizeof block.adapterId));
      block.adapterUnique[3] = maxTargets_;
      block.status = SS_COMP;
      return SS_COMP;
    }
    case SC_GET_DEV_TYPE: {
      auto& block = *static_cast<SRB_GDEVBlock*>(srb);
      const auto type = deviceTypes_.find(block.target);
      if (type == deviceTypes_.end()) {
        block.status = SS_NO_DEVICE;
        return SS_NO_DEVICE;
      }
      block.deviceType = type->second;
      block.status = SS_COMP;
      return SS_COMP;
    }
    case SC_EXEC_SCSI_CMD: {
      auto& block = *static_cast<SRB_ExecSCSICmd*>(srb);
      RecordedCommand command;
      command.cdb.assign(block.cdb, block.cdb + block.cdbLength);
      command.direction = block.flags & (SRB_DIR_IN | SRB_DIR_OUT);
      command.length = block.bufferLength;
      command.async = (block.flags & SRB_EVENT_NOTIFY) == 0;
      if ((block.flags & SRB_DIR_OUT) != 0 && block.buffer != nullptr) {
        command.dataOut.assign(block.buffer, block.buffer + block.bufferLength);
      }
      commands_.push_back(command);
      const ScsiAnswer answer = NextAnswer(command);
      // Only asynchronous blocks can stay open; a pending answer to a synchronous one is applied
      // at once.
      if (command.async && answer.pending) {
        block.status = SS_PENDING;
        pendingBlock_ = &block;
        return SS_PENDING;
      }
      Apply(answer, block);
      return block.status;
    }
    case SC_ABORT_SRB: {
      auto& block = *static_cast<SRB_Abort*>(srb);
      ++aborts_;
      // An abort naming another block still succeeds and is counted, but the pending one stays.
      if (pendingBlock_ != nullptr && block.toAbort == pendingBlock_) {
        pendingBlock_->status = SS_ABORTED;
        pendingBlock_ = nullptr;
      }
      block.status = SS_COMP;
      return SS_COMP;
    }
    default:
      return SS_INVALID_SRB;
  }
}

Bytes InquiryData(uint8_t deviceType, std::string_view vendor, std::string_view product,
                  std::string_view revision) {
  Bytes data(44, 0);
  data[0] = deviceType;
  // Bytes after byte 4: 5 + 31 = 36, the end of the revision; the last 8 of 44 stay zero.
  data[4] = 31;
  PadInto(data, 8, vendor, 8);
  PadInto(data, 16, product, 16);
  PadInto(data, 32, revision, 4);
  return data;
}

// Pairs are formed after blanks are dropped, so "5 A00" and "5A 00" both give 5A, 00; an odd last
// digit is ignored.
Bytes Hex(std::string_view text) {
  Bytes bytes;
  std::string digits;
  for (char c : text) {
    if (c != ' ') {
      digits += c;
    }
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

}  // namespace devlib_test
