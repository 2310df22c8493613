// Scripted faults: what a test or a unit description wants a unit to do to
// one command or to several, picked by opcode and occurrence, by block
// address, or by the number of blocks written so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emu/medium_spec.h"
#include "platform/emu/sense.h"

namespace emu {

enum class FaultTrigger : uint8_t {
  Opcode,   // the n-th command with that opcode (or any command)
  Address,  // a read or write whose blocks cover the address
  Blocks,   // the write that carries the total past that many blocks
};

enum class FaultAction : uint8_t {
  Check,           // CHECK CONDITION with the given sense
  BecomingReady,   // 2/04/01 to every command until the time has passed
  Pending,         // the request stays pending for a number of polls
  PendingForever,  // the request ends only when aborted
  WriteFail,       // the blocks up to the limit land, then 3/0C/09
  SwapDisc,        // another disc is in the drive before the command runs
  TrayOpen,        // somebody pulled the tray open before the command
  Slow,            // the command takes that long on the clock
  Vanish,          // the unit is pulled off the bus before the command
  LoseTrack,       // once the command is done the unit tells one track less
};

struct FaultRule {
  FaultTrigger trigger = FaultTrigger::Opcode;
  int opcode = -1;  // -1 matches every command
  int occurrence = 1;
  int32_t address = 0;
  int64_t blocks = 0;
  FaultAction action = FaultAction::Check;
  Sense sense;
  int times = 1;
  uint32_t ms = 0;
  int polls = 0;
  MediumSpec swapTo;
};

// One rule in the description-file form, e.g. "op AA #3 check 3/0C/09 times 2",
// "lba 1200 check 3/11/00", "after 4000 write_fail", "op 00 #2 swap cdr80",
// "op 35 slow 3000", "op 5B pending 4", "op 00 becoming_ready 5000",
// "op 00 #3 vanish", "op 5B lose_track".
std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string* error);

class FaultScript {
 public:
  void Add(const FaultRule& rule) { rules_.push_back({rule, 0}); }
  void Clear() { rules_.clear(); }

  // Counts the command and returns the rules that fire for it. `first` and
  // `count` describe the blocks a read or write touches (count 0: none).
  std::vector<FaultRule> Match(uint8_t opcode, int32_t first, int32_t count);
  // The write-failure rule whose limit lies within the next `count` blocks,
  // given `written` blocks so far; consumes one of its firings.
  std::optional<int64_t> WriteLimit(int64_t written, int32_t count);

 private:
  struct Armed {
    FaultRule rule;
    int fired;
  };
  std::vector<Armed> rules_;
  int occurrences_[257] = {};
};

}  // namespace emu
