/*
 * Turns each command into a text line, kept in memory and also appended to a file once one is
 * open. Successful block writes that continue one another under the same opcode share the last
 * line in memory, which Add rewrites as the run grows. FinishRun sends that line to the file when
 * another command breaks the run, or on Clear or destruction.
 */
#include "platform/emu/command_log.h"

#include <unistd.h>

#include <cstdio>

#include "platform/emu/image_files.h"

namespace emu {

namespace {

std::string Hex(const uint8_t* p, size_t n) {
  std::string out;
  char byte[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", p[i]);
    out += byte;
  }
  return out;
}

const char* Direction(uint8_t d) {
  return d == 0x08 ? "in" : d == 0x10 ? "out" : "none";
}

}  // namespace

CommandLog::~CommandLog() {
  FinishRun();
  if (fd_ >= 0)
    close(fd_);
}

bool CommandLog::Open(const std::string& path, std::string* error) {
  if (fd_ >= 0)
    close(fd_);
  fd_ = OpenImageFileForAppend(path, error);
  return fd_ >= 0;
}

void CommandLog::Clear() {
  // Must come before the clear, because the open run's text is read from the back of lines_.
  FinishRun();
  lines_.clear();
}

void CommandLog::Write(const std::string& line) {
  if (fd_ < 0)
    return;
  // One write a line, so lines of a log shared by accident never interleave.
  const std::string text = line + '\n';
  // write may take only part of the text, so the rest follows from where it stopped. An error
  // gives up on this line in the file only.
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd_, text.data() + done, text.size() - done);
    if (n <= 0)
      return;
    done += static_cast<size_t>(n);
  }
}

// A run reaches the file once it is over, so the file never holds a line twice.
void CommandLog::FinishRun() {
  if (runOpen_)
    Write(lines_.back());
  runOpen_ = false;
}

std::string CommandLog::RunLine() const {
  char text[128];
  std::snprintf(text, sizeof text, "%02X run first %d blocks %d commands %d out GOOD", runOpcode_,
                runFirst_, runBlocks_, runCommands_);
  return text;
}

void CommandLog::Add(const LoggedCommand& c) {
  if (c.blockWrite && !c.checkCondition) {
    // A run from 0 with 27 blocks takes a write at 27 and then covers 54; a write at 60 would
    // start a new run.
    if (runOpen_ && c.cdb[0] == runOpcode_ && c.first == runFirst_ + runBlocks_) {
      runBlocks_ += c.blocks;
      ++runCommands_;
      lines_.back() = RunLine();
      return;
    }
    FinishRun();
    runOpcode_ = c.cdb[0];
    runFirst_ = c.first;
    runBlocks_ = c.blocks;
    runCommands_ = 1;
    lines_.push_back(RunLine());
    runOpen_ = true;
    return;
  }
  FinishRun();
  std::string line = Hex(c.cdb, c.cdbLength) + " " + Direction(c.direction) + " " +
                     std::to_string(c.length) + " " +
                     (c.checkCondition ? "CHECK " + ToString(c.sense) : std::string("GOOD"));
  if (c.dataOut)
    line += " data " + Hex(c.dataOut, c.length);
  Write(line);
  lines_.push_back(std::move(line));
}

}  // namespace emu
