// One line a command, as a protocol analyser would show it: the command
// block, direction, length, status and sense, the bytes of a parameter list,
// and a run of contiguous audio writes folded into a single line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/emu/sense.h"

namespace emu {

struct LoggedCommand {
  const uint8_t* cdb = nullptr;
  size_t cdbLength = 0;
  uint8_t direction = 0;
  uint32_t length = 0;
  const uint8_t* dataOut = nullptr;  // a parameter list, logged in full
  bool checkCondition = false;
  Sense sense;
  // A write of `blocks` blocks from `first`, folded with its neighbours.
  bool blockWrite = false;
  int32_t first = 0;
  int32_t blocks = 0;
};

class CommandLog {
 public:
  // With a path the lines also go to that file as they are made; the file
  // is opened for appending and never through a link. False with the reason
  // when it cannot be opened.
  ~CommandLog();
  bool Open(const std::string& path, std::string* error);
  void Add(const LoggedCommand& c);
  const std::vector<std::string>& lines() const { return lines_; }
  void Clear();

 private:
  void FinishRun();
  void Write(const std::string& line);
  std::string RunLine() const;

  std::vector<std::string> lines_;
  int fd_ = -1;
  bool runOpen_ = false;
  uint8_t runOpcode_ = 0;
  int32_t runFirst_ = 0;
  int32_t runBlocks_ = 0;
  int runCommands_ = 0;
};

}  // namespace emu
