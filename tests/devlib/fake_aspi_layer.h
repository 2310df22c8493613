#pragma once

// A scripted ASPI layer for device tests. It is installed as the transport's
// entry points for its lifetime, records every command block with its
// direction, length and outgoing data, and answers each command from a
// script: queued answers in order first, then a standing answer for the
// opcode (or a responder), and otherwise ILLEGAL REQUEST / invalid opcode, as
// a drive would.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/aspi.h"

namespace devlib_test {

using Bytes = std::vector<uint8_t>;

struct ScsiAnswer {
  uint8_t aspiStatus = SS_COMP;
  Bytes sense;   // into the block's sense area, at most 32 bytes
  Bytes dataIn;  // into the caller's buffer, at most the transfer length
  // An asynchronous command answered with this stays pending until
  // FakeAspiLayer::CompletePending.
  bool pending = false;

  static ScsiAnswer Ok(Bytes data = {});
  // A check condition with fixed-format sense.
  static ScsiAnswer Check(uint8_t senseKey, uint8_t asc = 0, uint8_t ascq = 0);
  ScsiAnswer& Pending() {
    pending = true;
    return *this;
  }
};

struct RecordedCommand {
  Bytes cdb;
  uint8_t direction = 0;  // SRB_DIR_IN, SRB_DIR_OUT or SRB_DIR_NONE
  uint32_t length = 0;
  Bytes dataOut;
  bool async = false;
};

class FakeAspiLayer {
 public:
  FakeAspiLayer();
  ~FakeAspiLayer();
  FakeAspiLayer(const FakeAspiLayer&) = delete;
  FakeAspiLayer& operator=(const FakeAspiLayer&) = delete;

  void Push(ScsiAnswer answer);
  void Standing(uint8_t opcode, ScsiAnswer answer);
  // Answers every command the queue does not, ahead of the standing answers.
  void SetResponder(std::function<ScsiAnswer(const RecordedCommand&)> responder) {
    responder_ = std::move(responder);
  }
  void SetDeviceType(uint8_t target, uint8_t type) { deviceTypes_[target] = type; }
  void SetAdapter(std::string_view identifier, uint8_t maxTargets);

  // Finishes the pending asynchronous command with this answer.
  void CompletePending(const ScsiAnswer& answer);
  bool HasPending() const { return pendingBlock_ != nullptr; }

  const std::vector<RecordedCommand>& commands() const { return commands_; }
  std::vector<Bytes> Cdbs() const;
  void ClearLog() { commands_.clear(); }
  // Commands that found no answer in the script.
  int unscripted() const { return unscripted_; }
  int aborts() const { return aborts_; }

  uint32_t Send(void* srb);

 private:
  ScsiAnswer NextAnswer(const RecordedCommand& command);
  static void Apply(const ScsiAnswer& answer, SRB_ExecSCSICmd& block);

  std::vector<ScsiAnswer> queue_;
  size_t next_ = 0;
  std::map<uint8_t, ScsiAnswer> standing_;
  std::function<ScsiAnswer(const RecordedCommand&)> responder_;
  std::map<uint8_t, uint8_t> deviceTypes_;
  std::string adapterId_ = "fake adapter";
  uint8_t maxTargets_ = 8;
  std::vector<RecordedCommand> commands_;
  SRB_ExecSCSICmd* pendingBlock_ = nullptr;
  int unscripted_ = 0;
  int aborts_ = 0;
};

// 44 inquiry bytes of a unit: device type, then vendor (8), product (16) and
// revision (4), each padded with blanks.
Bytes InquiryData(uint8_t deviceType, std::string_view vendor, std::string_view product,
                  std::string_view revision = "1.00");

// Bytes from a text of hexadecimal pairs, blanks between them ignored.
Bytes Hex(std::string_view text);

}  // namespace devlib_test
