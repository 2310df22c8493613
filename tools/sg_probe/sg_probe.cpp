// Checks the SG_IO layer against the real SCSI generic nodes of a running
// kernel, the way the engine uses it: the layer library is loaded from beside
// this program and only its exports are called. Made for the emulated CD-ROM
// units of a virtual machine (scripts/qemu-sg-test.sh), whose media and roles
// the options name. One line per check; the exit code is 1 when one failed.
//
//   velmoria-sg-probe [--bus NAME] [--units N] [--adapter NAME] [--disk-node sgN]
//                     [--medium-unit N --medium-blocks N] [--empty-unit N]
//                     [--slow-unit N] [--no-timeout]
//   velmoria-sg-probe --engine [--bus NAME] [--units N]
//   velmoria-sg-probe --make-medium FILE BLOCKS
//
// The medium unit holds a file made by --make-medium, whose every 32-bit
// word tells its own place, so a read can be checked byte for byte. The
// empty unit has no disc. The slow unit's reads are held back by the
// machine for longer than the layer's time-out for a read; --bus names the
// guest's bus (ahci, virtio-scsi), whose kernel driver decides how such a
// read must end. --engine loads the engine instead and reports what its own
// bus scan found.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tools/sg_probe/probe_support.h"

namespace {

using namespace sg_probe;

constexpr uint8_t kTypeCdDvd = 5;
// How long an asynchronous request may take under software emulation.
constexpr auto kAsyncLimit = std::chrono::seconds(30);
constexpr uint32_t kAsyncBlocks = 64;  // 128 KiB
constexpr uint32_t kQueuedReads = 4;
// The slow unit's first read. The machine holds the next read back until
// these bytes have drained at its slow rate (960 bytes a second in
// scripts/qemu-sg-test.sh, about 85 s): past the layer's time-out for a
// read, and still ending when nothing cuts it short.
constexpr uint32_t kSlowReadBlocks = 40;
// The slow unit's rate, throttling.bps-read in scripts/qemu-sg-test.sh. QEMU
// holds the next read until the first one's bytes have drained to a tenth
// of a second's worth, and lets it through then.
constexpr uint32_t kSlowBytesPerSecond = 960;
constexpr auto kSlowRelease =
    std::chrono::milliseconds((uint64_t{kSlowReadBlocks} * kBlockSize - kSlowBytesPerSecond / 10) *
                              1000 / kSlowBytesPerSecond);
// Time for the released read to reach the guest's kernel, which throws its
// answer away, before the caller's buffer is looked at.
constexpr auto kReleaseSlack = std::chrono::seconds(3);
// What the held-back read's buffer holds before it is sent; no word of the
// medium is made of it.
constexpr uint8_t kMarker = 0xA5;
// The layer's time-out for a read and how long past it the layer waits for
// the kernel to end a command; the slack is the probe's own timing under
// software emulation.
constexpr std::chrono::milliseconds kReadTimeout = std::chrono::seconds(60);
constexpr std::chrono::milliseconds kAnswerMargin = std::chrono::seconds(15);
constexpr std::chrono::milliseconds kTimingSlack = std::chrono::seconds(3);

// How a read that outlives its time-out ends on each bus the probe knows,
// as the reason tells it, and the earliest it may end.
struct TimeoutEnding {
  const char* bus;
  const char* reason;
  std::chrono::milliseconds earliest;
};
constexpr TimeoutEnding kTimeoutEndings[] = {
    // libata resets the link once the time-out has passed and answers the
    // command as aborted about 2 s later.
    {"ahci", "the kernel reset the link and answered aborted command", kReadTimeout},
    // virtio-scsi never ends the command: the layer waits out its margin.
    {"virtio-scsi", "the layer gave up waiting", kReadTimeout + kAnswerMargin},
};

// What the held-back read's buffer holds, in words.
std::string Holds(const std::vector<uint8_t>& data) {
  if (std::all_of(data.begin(), data.end(), [](uint8_t byte) { return byte == kMarker; }))
    return "its marker";
  if (PatternMismatch(data, kSlowReadBlocks).empty())
    return "the medium's block " + std::to_string(kSlowReadBlocks);
  return "other bytes";
}

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

std::string Seconds(std::chrono::milliseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(duration.count()) / 1000);
  return text;
}

struct Options {
  std::string bus = "sg";
  int units = -1;
  std::string adapter;
  std::string diskNode;
  int mediumUnit = -1;
  uint32_t mediumBlocks = 0;
  int emptyUnit = -1;
  int slowUnit = -1;
  bool timeout = true;
  bool engine = false;
  std::string makeMedium;
};

struct Probe {
  const Options& options;
  SgLayer& layer;
  Report& report;
  std::vector<std::string> names;  // "unit 0 QEMU QEMU CD-ROM"

  void Check(int unit, const std::string& check, const std::string& fault,
             const std::string& what) {
    report.Line(names[static_cast<size_t>(unit)], check, fault.empty(),
                fault.empty() ? what : fault);
  }

  // Host adapter inquiry and device type of every unit, and the count.
  int Enumerate() {
    const uint32_t info = layer.support();
    const auto status = static_cast<uint8_t>(info >> 8);
    const auto count = static_cast<int>(info & 0xFF);
    const std::string description = layer.describe();
    std::string fault;
    if (status != SS_COMP)
      fault = "support status " + Hex(status);
    else if (options.units >= 0 && count != options.units)
      fault = std::to_string(count) + " units where " + std::to_string(options.units) +
              " were expected (" + description + ")";
    report.Line("layer", "enumeration", fault.empty(),
                fault.empty() ? std::to_string(count) + " units: " + description : fault);
    for (int unit = 0; unit < count; ++unit) {
      SRB_HAInquiry inquiry{};
      inquiry.command = SC_HA_INQUIRY;
      inquiry.hostAdapter = static_cast<uint8_t>(unit);
      layer.send(&inquiry);
      SRB_GDEVBlock device{};
      device.command = SC_GET_DEV_TYPE;
      device.hostAdapter = static_cast<uint8_t>(unit);
      layer.send(&device);
      const std::string adapter = Trimmed(inquiry.adapterId, sizeof inquiry.adapterId);
      const std::string manager = Trimmed(inquiry.managerId, sizeof inquiry.managerId);
      fault.clear();
      if (inquiry.status != SS_COMP || device.status != SS_COMP)
        fault =
            "inquiry status " + Hex(inquiry.status) + ", device type status " + Hex(device.status);
      else if (!options.adapter.empty() && adapter != options.adapter)
        fault = "adapter \"" + adapter + "\" where \"" + options.adapter + "\" was expected";
      else if (device.deviceType != kTypeCdDvd)
        fault = "device type " + std::to_string(device.deviceType);
      report.Line("unit " + std::to_string(unit), "host adapter", fault.empty(),
                  fault.empty() ? "adapter \"" + adapter + "\", manager \"" + manager +
                                      "\", device type 5, " +
                                      std::to_string(inquiry.adapterUnique[3]) + " targets"
                                : fault);
    }
    if (!options.diskNode.empty())
      CheckDiskLeftAlone(count);
    return count;
  }

  // A disk among the generic nodes is never one of the layer's units.
  void CheckDiskLeftAlone(int count) {
    std::string seen;
    int disks = 0;
    int cds = 0;
    bool found = false;
    for (const auto& [node, type] : SgNodes()) {
      seen += (seen.empty() ? "" : ", ") + node + " type " + std::to_string(type);
      disks += type == 0;
      cds += type == 4 || type == 5;
      found = found || (node == options.diskNode && type == 0);
    }
    std::string fault;
    if (!found)
      fault = options.diskNode + " is not a disk: " + seen;
    else if (count != cds)
      fault = std::to_string(count) + " units for " + std::to_string(cds) + " CD nodes: " + seen;
    report.Line(
        "layer", "disk left alone", fault.empty(),
        fault.empty() ? seen + "; the " + std::to_string(disks) + " disk(s) not a unit" : fault);
  }

  void Inquiry(int unit) {
    std::vector<uint8_t> data(96);
    std::string fault;
    const Outcome outcome = layer.Exec(static_cast<uint8_t>(unit), {0x12, 0, 0, 0, 96, 0},
                                       SRB_DIR_IN, data.data(), 96, &fault);
    const std::string vendor = Trimmed(reinterpret_cast<const char*>(&data[8]), 8);
    const std::string product = Trimmed(reinterpret_cast<const char*>(&data[16]), 16);
    names[static_cast<size_t>(unit)] += " " + vendor + " " + product;
    if (fault.empty() && outcome.status != SS_COMP)
      fault = outcome.Text();
    else if (fault.empty() && (data[0] & 0x1F) != kTypeCdDvd)
      fault = "peripheral type " + std::to_string(data[0] & 0x1F);
    Check(unit, "INQUIRY", fault,
          "type 5, vendor \"" + vendor + "\", product \"" + product + "\", revision \"" +
              Trimmed(reinterpret_cast<const char*>(&data[32]), 4) + "\"");
  }

  void ModeSense2A(int unit) {
    std::vector<uint8_t> data(252);
    std::string fault;
    const Outcome outcome =
        layer.Exec(static_cast<uint8_t>(unit), {0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 252, 0},
                   SRB_DIR_IN, data.data(), 252, &fault);
    const size_t page = 8u + ((data[6] << 8) | data[7]);
    if (fault.empty() && outcome.status != SS_COMP)
      fault = outcome.Text();
    else if (fault.empty() && (page + 2 > data.size() || (data[page] & 0x3F) != 0x2A))
      fault = "no page 2A in the answer";
    Check(unit, "MODE SENSE 2A", fault,
          fault.empty() ? "page 2A of " + std::to_string(data[page + 1]) +
                              " bytes, writes CD-R: " + ((data[page + 3] & 0x01) ? "yes" : "no")
                        : "");
  }

  void ReadCapacity(int unit) {
    uint8_t data[8] = {};
    std::string fault;
    const Outcome outcome =
        layer.Exec(static_cast<uint8_t>(unit), {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, SRB_DIR_IN, data,
                   sizeof data, &fault);
    const uint32_t last = BigEndian32(data);
    const uint32_t size = BigEndian32(data + 4);
    if (fault.empty() && outcome.status != SS_COMP)
      fault = outcome.Text();
    else if (fault.empty() && (last + 1 != options.mediumBlocks || size != kBlockSize))
      fault = "last block " + std::to_string(last) + " of " + std::to_string(size) +
              " bytes; the medium has " + std::to_string(options.mediumBlocks) + " of 2048";
    Check(unit, "READ CAPACITY", fault,
          "last block " + std::to_string(last) + ", " + std::to_string(size) + " bytes a block");
  }

  void ReadToc(int unit) {
    std::vector<uint8_t> data(804);
    std::string fault;
    const Outcome outcome =
        layer.Exec(static_cast<uint8_t>(unit), {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, SRB_DIR_IN,
                   data.data(), static_cast<uint32_t>(data.size()), &fault);
    const uint8_t first = data[2];
    const uint8_t lastTrack = data[3];
    const size_t entries = (((data[0] << 8) | data[1]) - 2u) / 8;
    uint32_t leadOut = 0;
    for (size_t i = 0; i < entries && 4 + 8 * i + 8 <= data.size(); ++i) {
      if (data[4 + 8 * i + 2] == 0xAA)
        leadOut = BigEndian32(&data[4 + 8 * i + 4]);
    }
    if (fault.empty() && outcome.status != SS_COMP)
      fault = outcome.Text();
    else if (fault.empty() && (first != 1 || lastTrack != 1 || leadOut != options.mediumBlocks))
      fault = "tracks " + std::to_string(first) + " to " + std::to_string(lastTrack) +
              ", lead-out " + std::to_string(leadOut) + "; expected one track, lead-out " +
              std::to_string(options.mediumBlocks);
    Check(unit, "READ TOC", fault,
          std::to_string(lastTrack - first + 1) + " track, lead-out " + std::to_string(leadOut));
  }

  void Read(int unit) {
    constexpr uint32_t kLba = 100;
    constexpr uint16_t kBlocks = 16;
    std::vector<uint8_t> data(kBlocks * kBlockSize);
    std::string fault;
    const Outcome outcome =
        layer.Exec(static_cast<uint8_t>(unit), Read10(kLba, kBlocks), SRB_DIR_IN, data.data(),
                   static_cast<uint32_t>(data.size()), &fault);
    if (fault.empty() && outcome.status != SS_COMP)
      fault = outcome.Text();
    if (fault.empty())
      fault = PatternMismatch(data, kLba);
    Check(unit, "READ(10)", fault, "16 blocks from block 100 as on the medium");
  }

  // Four 128 KiB reads queued at once; the last is withdrawn while the
  // first still runs and comes back aborted, the others complete.
  void AsyncReadAndAbort(int unit) {
    const auto ha = static_cast<uint8_t>(unit);
    std::vector<SRB_ExecSCSICmd> blocks(kQueuedReads);
    std::vector<std::vector<uint8_t>> data(kQueuedReads,
                                           std::vector<uint8_t>(kAsyncBlocks * kBlockSize));
    std::string fault;
    for (uint32_t i = 0; i < kQueuedReads; ++i) {
      SgLayer::Fill(blocks[i], ha, Read10(200 + i * kAsyncBlocks, kAsyncBlocks), SRB_DIR_IN,
                    data[i].data(), kAsyncBlocks * kBlockSize);
      const uint32_t status = layer.send(&blocks[i]);
      if (status != SS_PENDING && fault.empty())
        fault = "an asynchronous request answered " + Hex(status) + " where pending was due";
    }
    SRB_Abort abort{};
    abort.command = SC_ABORT_SRB;
    abort.hostAdapter = ha;
    abort.toAbort = &blocks.back();
    const uint32_t abortStatus = layer.send(&abort);
    const auto deadline = std::chrono::steady_clock::now() + kAsyncLimit;
    for (auto& block : blocks) {
      while (SgLayer::Status(block) == SS_PENDING && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (uint32_t i = 0; i + 1 < kQueuedReads && fault.empty(); ++i) {
      const Outcome outcome = SgLayer::Read(blocks[i]);
      if (outcome.status != SS_COMP)
        fault = "read " + std::to_string(i) + ": " + outcome.Text();
      else
        fault = PatternMismatch(data[i], 200 + i * kAsyncBlocks);
    }
    Check(unit, "asynchronous 128 KiB reads", fault,
          std::to_string(kQueuedReads - 1) + " completed as on the medium");
    const Outcome aborted = SgLayer::Read(blocks.back());
    fault.clear();
    if (abortStatus != SS_COMP)
      fault = "the abort request answered " + Hex(abortStatus);
    else if (aborted.status != SS_ABORTED)
      fault = "the queued read ended " + aborted.Text();
    Check(unit, "abort of a queued read", fault, "SS_ABORTED");
  }

  // Commands the unit refuses come back as an error with the unit's own
  // sense bytes.
  void Refusals(int unit) {
    struct Case {
      const char* name;
      std::vector<uint8_t> cdb;
      const char* sense;
    };
    const Case cases[] = {
        {"invalid opcode", {0x05, 0, 0, 0, 0, 0}, "5/20/00"},
        {"read past the end", Read10(options.mediumBlocks + 16, 1), "5/21/00"},
    };
    for (const Case& c : cases) {
      std::vector<uint8_t> data(kBlockSize);
      std::string fault;
      const Outcome outcome = layer.Exec(static_cast<uint8_t>(unit), c.cdb, SRB_DIR_IN, data.data(),
                                         kBlockSize, &fault);
      if (fault.empty() && (outcome.status != SS_ERR || outcome.targetStatus != STATUS_CHKCOND ||
                            outcome.sense.Text() != c.sense))
        fault = outcome.Text() + " where SS_ERR with check condition and " + c.sense + " was due";
      Check(unit, std::string("sense of ") + c.name, fault,
            "SS_ERR, sense " + outcome.sense.Text());
    }
  }

  void NoMedium(int unit) {
    std::string fault;
    const Outcome outcome = layer.Exec(static_cast<uint8_t>(unit), {0, 0, 0, 0, 0, 0}, SRB_DIR_NONE,
                                       nullptr, 0, &fault);
    if (fault.empty() && (outcome.status != SS_ERR || outcome.sense.Text() != "2/3A/00"))
      fault = outcome.Text() + " where SS_ERR with 2/3A/00 was due";
    Check(unit, "no medium", fault, "TEST UNIT READY: SS_ERR, sense " + outcome.sense.Text());
  }

  // Opens every CD node (O_NONBLOCK, as any program may); the descriptors
  // that opened, and how many were refused with EBUSY.
  static std::pair<std::vector<int>, int> OpenCdNodes() {
    std::pair<std::vector<int>, int> opened;
    for (const auto& [node, type] : SgNodes()) {
      if (type != 4 && type != 5)
        continue;
      const int fd = ::open(("/dev/" + node).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0)
        opened.first.push_back(fd);
      else if (errno == EBUSY)
        opened.second++;
    }
    return opened;
  }

  static void CloseAll(const std::vector<int>& fds) {
    for (int fd : fds)
      ::close(fd);
  }

  // The one-writer lock: a command that changes the disc waits for no
  // other program to hold the node, then keeps every other program out
  // until the disc is let go.
  void OneWriter(int unit) {
    const auto ha = static_cast<uint8_t>(unit);
    std::vector<uint8_t> block(kBlockSize);
    const auto held = OpenCdNodes();
    std::string fault;
    Outcome outcome = layer.Exec(ha, {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, SRB_DIR_OUT, block.data(),
                                 kBlockSize, &fault);
    CloseAll(held.first);
    const std::string reason = layer.Reason(ha);
    if (fault.empty() && (outcome.status != SS_ASPI_IS_BUSY ||
                          reason.find("in use by another program") == std::string::npos))
      fault = outcome.Text() + ", reason \"" + reason + "\" while another program held the node";
    Check(unit, "write while another program holds the unit", fault,
          "SS_ASPI_IS_BUSY, \"" + reason + "\"");

    fault.clear();
    outcome = layer.Exec(ha, {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, SRB_DIR_OUT, block.data(),
                         kBlockSize, &fault);
    const auto shut = OpenCdNodes();
    CloseAll(shut.first);
    if (fault.empty() && (outcome.status != SS_ERR || outcome.targetStatus != STATUS_CHKCOND))
      fault = "the write to a CD-ROM ended " + outcome.Text();
    else if (fault.empty() && shut.second != 1)
      fault = std::to_string(shut.second) + " nodes refused another program while writing";
    Check(unit, "write with the unit to itself", fault,
          "the unit refused it with sense " + outcome.sense.Text() + ", another program got EBUSY");

    fault.clear();
    outcome = layer.Exec(ha, {0x1E, 0, 0, 0, 0, 0}, SRB_DIR_NONE, nullptr, 0, &fault);
    const auto shared = OpenCdNodes();
    CloseAll(shared.first);
    if (fault.empty() && outcome.status != SS_COMP)
      fault = "ALLOW MEDIUM REMOVAL: " + outcome.Text();
    else if (fault.empty() && shared.second != 0)
      fault = "the node still refuses other programs once the disc was let go";
    Check(unit, "unit shared again after ALLOW MEDIUM REMOVAL", fault, "others open it again");
  }

  // A read the machine holds back past the layer's time-out for a read ends
  // as the layer's time-out, the way the bus's kernel driver lets it end
  // and within the time-out and the layer's margin. QEMU lets the first
  // read through at once and holds the next one until the bytes of the
  // first have drained at its slow rate; the late answer it then gives must
  // not reach the caller's buffer, and the unit must answer again in the
  // same process, through the node the layer opened anew.
  void Timeout(int unit) {
    const auto ha = static_cast<uint8_t>(unit);
    const std::string check = "TIME-OUT of a held-back READ(10)";
    std::vector<uint8_t> data(kSlowReadBlocks * kBlockSize);
    std::string fault;
    Outcome outcome = layer.Exec(ha, Read10(0, kSlowReadBlocks), SRB_DIR_IN, data.data(),
                                 static_cast<uint32_t>(data.size()), &fault);
    const auto firstEnd = std::chrono::steady_clock::now();
    if (fault.empty() && outcome.status != SS_COMP)
      fault = "the first read, which the machine lets through, ended " + outcome.Text();
    if (!fault.empty()) {
      Check(unit, check, fault, "");
      return;
    }
    const std::vector<uint8_t> marked(kBlockSize, kMarker);
    std::vector<uint8_t> held = marked;
    outcome =
        layer.Exec(ha, Read10(kSlowReadBlocks, 1), SRB_DIR_IN, held.data(), kBlockSize, &fault);
    const auto elapsed = Since(firstEnd);
    const std::vector<uint8_t> atAnswer = held;
    const std::string reason = layer.Reason(ha);
    const std::string seen =
        outcome.Text() + " after " + Seconds(elapsed) + ", reason \"" + reason + "\"";
    if (fault.empty())
      fault = TimeoutFault(outcome, reason, elapsed);
    Check(unit, check, fault.empty() ? "" : seen + "; " + fault, seen);

    // Where the layer gave up, nothing reached the buffer. Where the kernel
    // ended the read, its answer carries what the kernel's own buffer held:
    // on AHCI the link reset lets QEMU finish the read first, so that is the
    // medium's block. Either way nothing may land once the answer is given,
    // looked at once the machine has let the held read through (counted
    // from when it let the first one through).
    std::this_thread::sleep_until(firstEnd + kSlowRelease + kReleaseSlack);
    fault.clear();
    if (reason.find("the layer gave up waiting") != std::string::npos && atAnswer != marked)
      fault = "the layer gave up, yet the buffer held " + Holds(atAnswer) + " at its answer";
    else if (held != atAnswer)
      fault = "the buffer held " + Holds(atAnswer) + " at the answer and " + Holds(held) + " " +
              Seconds(Since(firstEnd)) + " after the read was sent";
    Check(unit, "late answer of the held-back read thrown away", fault,
          "the buffer held " + Holds(atAnswer) + " at the answer and still does " +
              Seconds(Since(firstEnd)) + " after the read was sent");

    fault.clear();
    std::vector<uint8_t> inquiry(96);
    outcome = layer.Exec(ha, {0x12, 0, 0, 0, 96, 0}, SRB_DIR_IN, inquiry.data(), 96, &fault);
    if (fault.empty() && outcome.status != SS_COMP)
      fault = "INQUIRY ended " + outcome.Text();
    else if (fault.empty() && (inquiry[0] & 0x1F) != kTypeCdDvd)
      fault = "INQUIRY answered peripheral type " + std::to_string(inquiry[0] & 0x1F);
    if (fault.empty()) {
      outcome = layer.Exec(ha, {0, 0, 0, 0, 0, 0}, SRB_DIR_NONE, nullptr, 0, &fault);
      if (fault.empty() && outcome.status != SS_COMP)
        fault = "TEST UNIT READY ended " + outcome.Text();
    }
    Check(unit, "unit answers again after the time-out", fault,
          "INQUIRY and TEST UNIT READY: SS_COMP");
  }

  // What is wrong with how the held-back read ended, or empty.
  std::string TimeoutFault(const Outcome& outcome, const std::string& reason,
                           std::chrono::milliseconds elapsed) const {
    if (outcome.status != SS_ABORTED || outcome.hostStatus != HASTAT_COMMAND_TIMEOUT ||
        reason.find("did not end within its time-out") == std::string::npos)
      return "SS_ABORTED, HASTAT_COMMAND_TIMEOUT and a reason naming the time-out were due";
    const auto ending =
        std::find_if(std::begin(kTimeoutEndings), std::end(kTimeoutEndings),
                     [this](const TimeoutEnding& e) { return options.bus == e.bus; });
    const auto earliest = ending != std::end(kTimeoutEndings) ? ending->earliest : kReadTimeout;
    if (elapsed < earliest || elapsed > kReadTimeout + kAnswerMargin + kTimingSlack)
      return "it ended after " + Seconds(elapsed) + ", outside " + Seconds(earliest) + " to " +
             Seconds(kReadTimeout + kAnswerMargin + kTimingSlack);
    if (ending != std::end(kTimeoutEndings) && reason.find(ending->reason) == std::string::npos)
      return "on " + options.bus + " the reason must say \"" + ending->reason + "\": \"" + reason +
             "\"";
    return {};
  }

  int Run() {
    const int count = Enumerate();
    for (int unit = 0; unit < count; ++unit)
      names.push_back("unit " + std::to_string(unit));
    for (int unit = 0; unit < count; ++unit)
      Inquiry(unit);
    for (int unit = 0; unit < count; ++unit)
      ModeSense2A(unit);
    std::thread slow;
    if (options.slowUnit >= 0 && options.slowUnit < count && options.timeout)
      slow = std::thread([this] { Timeout(options.slowUnit); });
    else if (options.slowUnit >= 0)
      report.Note(names[static_cast<size_t>(std::min(options.slowUnit, count - 1))] +
                  ": TIME-OUT check skipped (--no-timeout or no such unit)");
    if (options.mediumUnit >= 0 && options.mediumUnit < count) {
      ReadCapacity(options.mediumUnit);
      ReadToc(options.mediumUnit);
      Read(options.mediumUnit);
      AsyncReadAndAbort(options.mediumUnit);
      Refusals(options.mediumUnit);
      OneWriter(options.mediumUnit);
    }
    if (options.emptyUnit >= 0 && options.emptyUnit < count)
      NoMedium(options.emptyUnit);
    if (slow.joinable())
      slow.join();
    return report.Finish();
  }
};

bool ParseNumber(const std::string& text, long* value) {
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && *value >= 0;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    long number = 0;
    if (arg == "--engine")
      options->engine = true;
    else if (arg == "--no-timeout")
      options->timeout = false;
    else if (arg == "--bus" && hasValue)
      options->bus = argv[++i];
    else if (arg == "--adapter" && hasValue)
      options->adapter = argv[++i];
    else if (arg == "--disk-node" && hasValue)
      options->diskNode = argv[++i];
    else if (arg == "--make-medium" && i + 2 < argc) {
      options->makeMedium = argv[++i];
      if (!ParseNumber(argv[++i], &number))
        return false;
      options->mediumBlocks = static_cast<uint32_t>(number);
    } else if (hasValue && ParseNumber(argv[i + 1], &number)) {
      ++i;
      if (arg == "--units")
        options->units = static_cast<int>(number);
      else if (arg == "--medium-unit")
        options->mediumUnit = static_cast<int>(number);
      else if (arg == "--medium-blocks")
        options->mediumBlocks = static_cast<uint32_t>(number);
      else if (arg == "--empty-unit")
        options->emptyUnit = static_cast<int>(number);
      else if (arg == "--slow-unit")
        options->slowUnit = static_cast<int>(number);
      else
        return false;
    } else {
      return false;
    }
  }
  return options->mediumUnit < 0 || options->mediumBlocks > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: velmoria-sg-probe [--bus NAME] [--units N] [--adapter NAME] "
                 "[--disk-node sgN] [--medium-unit N --medium-blocks N] [--empty-unit N] "
                 "[--slow-unit N] [--no-timeout]\n"
                 "       velmoria-sg-probe --engine [--bus NAME] [--units N]\n"
                 "       velmoria-sg-probe --make-medium FILE BLOCKS\n");
    return 2;
  }
  if (!options.makeMedium.empty())
    return MakeMedium(options.makeMedium, options.mediumBlocks) ? 0 : 1;
  Report report(options.bus, options.engine ? "engine" : "probe");
  if (options.engine)
    return RunEngine(options.units, report);
  SgLayer layer;
  std::string error;
  if (!layer.Load(platform::ProgramDirectory() + "/libzelk_aspi_sg.so", &error)) {
    report.Line("layer", "load", false, error);
    return report.Finish();
  }
  Probe probe{options, layer, report, {}};
  return probe.Run();
}