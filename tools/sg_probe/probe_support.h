// What the SG_IO probe's checks share: the lines it prints, the medium's
// pattern, and a client of the layer library that sends request blocks as
// the engine's transport does.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/aspi.h"
#include "platform/dynamic_library.h"

namespace sg_probe {

inline constexpr uint32_t kBlockSize = 2048;
inline constexpr uint32_t kWordsPerBlock = kBlockSize / 4;

// Prints one line per check; safe from the time-out check's thread.
class Report {
 public:
  Report(std::string bus, std::string what) : bus_(std::move(bus)), what_(std::move(what)) {}

  void Line(const std::string& subject, const std::string& check, bool ok,
            const std::string& what) {
    std::lock_guard lock(mutex_);
    (ok ? passed_ : failed_)++;
    std::printf("%s %s: %s: %s%s\n", bus_.c_str(), subject.c_str(), check.c_str(),
                ok ? "ok, " : "FAILED: ", what.c_str());
    std::fflush(stdout);
  }
  void Note(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::printf("%s %s\n", bus_.c_str(), text.c_str());
    std::fflush(stdout);
  }
  int Finish() {
    std::lock_guard lock(mutex_);
    std::printf("%s %s: %d passed, %d failed\n", bus_.c_str(), what_.c_str(), passed_, failed_);
    return failed_ == 0 ? 0 : 1;
  }

 private:
  std::mutex mutex_;
  std::string bus_;
  std::string what_;
  int passed_ = 0;
  int failed_ = 0;
};

std::string Hex(unsigned value);
// A fixed-size text field without its padding blanks.
std::string Trimmed(const char* field, size_t size);
uint32_t BigEndian32(const uint8_t* bytes);

// The medium: every 32-bit word holds its own place on it.
uint32_t PatternWord(uint32_t lba, uint32_t word);
// Where the data read from `lba` on differs from the medium's pattern, or
// empty when it does not.
std::string PatternMismatch(const std::vector<uint8_t>& data, uint32_t lba);
bool MakeMedium(const std::string& path, uint32_t blocks);

struct Sense {
  unsigned key = 0;
  unsigned asc = 0;
  unsigned ascq = 0;
  std::string Text() const;  // "5/20/00"
};

// Fixed or descriptor format.
Sense ReadSense(const uint8_t* sense);

struct Outcome {
  uint8_t status = SS_PENDING;
  uint8_t hostStatus = 0;
  uint8_t targetStatus = 0;
  Sense sense;
  std::string Text() const;
};

// A client of the layer library, bound by name as the engine's transport
// binds it.
class SgLayer {
 public:
  bool Load(const std::string& path, std::string* error);
  // Why the layer refused the unit's last request; empty when it did not.
  std::string Reason(uint8_t hostAdapter) const;
  // One synchronous command, as the transport sends it. A synchronous call
  // never answers "pending" and tells its completion exactly once; `fault`
  // says when it did otherwise.
  Outcome Exec(uint8_t hostAdapter, const std::vector<uint8_t>& cdb, uint8_t direction,
               uint8_t* buffer, uint32_t length, std::string* fault) const;

  static void Fill(SRB_ExecSCSICmd& block, uint8_t hostAdapter, const std::vector<uint8_t>& cdb,
                   uint8_t flags, uint8_t* buffer, uint32_t length);
  // The block's status, published by the layer after everything else.
  static uint8_t Status(SRB_ExecSCSICmd& block);
  static Outcome Read(SRB_ExecSCSICmd& block);

  GetASPI32SupportInfoFn support = nullptr;
  SendASPI32CommandFn send = nullptr;
  GetASPI32LayerDescriptionFn describe = nullptr;
  GetASPI32BusyReasonFn busyReason = nullptr;

 private:
  platform::DynamicLibrary library_;
};

std::vector<uint8_t> Read10(uint32_t lba, uint16_t blocks);

// The SCSI generic nodes the kernel lists, with their device types.
std::vector<std::pair<std::string, int>> SgNodes();

// The engine's own bus scan over the SG_IO layer (see engine_scan.cpp).
int RunEngine(int units, Report& report);

}  // namespace sg_probe
