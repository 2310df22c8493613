// One command as the unit sees it: the command block, the data buffer and
// direction from the request, and what the unit answers.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/emu/sense.h"

namespace emu {

enum class DataDirection : uint8_t { None, In, Out };

struct Command {
  const uint8_t* cdb = nullptr;
  uint8_t cdbLength = 0;
  DataDirection direction = DataDirection::None;
  uint8_t* data = nullptr;
  uint32_t length = 0;

  // The answer.
  bool check = false;
  Sense sense;
  std::optional<uint32_t> information;  // the sense data's INFORMATION field
  uint32_t transferred = 0;

  // How the request ends on the bus, as the fault script decides.
  int pendingPolls = 0;
  bool pendingForever = false;
  // Another program holds the unit: the layer refuses the request as busy
  // instead of the unit answering it.
  bool inUse = false;

  // For the command log: a parameter list is logged in full, a block write
  // folds into a run with its neighbours.
  bool parameterList = false;
  bool blockWrite = false;
  int32_t firstBlock = 0;
  int32_t blockCount = 0;
};

}  // namespace emu
