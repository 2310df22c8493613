// A fake system for the SG_IO layer's tests: a sysfs tree in a temporary
// folder, and nodes whose open, ioctl and sg v3 calls answer as a test says.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <scsi/sg.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/aspi.h"
#include "platform/aspi_sg/sg_system.h"
#include "platform/clock.h"

namespace aspi_sg {

// One node of the fake system: what sysfs says, and what its device answers.
struct FakeNode {
  int sysfsType;
  int host, channel, id, lun;
  int scsiType = -1;  // SG_GET_SCSI_ID's type; the sysfs type when -1
  int openError = 0;
  int exclusiveError = 0;  // an O_EXCL open fails so: another program has the node
  int version = 30536;
};

// What a handler answers for a command the kernel never ends: its answer
// never becomes readable, and a wait for it lasts as long as it is allowed
// to on the current clock.
inline constexpr int kNoAnswer = 1;
// How often poll() reports a hang-up before it waits like a silent node.
inline constexpr int kSpinPolls = 1000;

// Answers one command: 0 with the answer in the header, kNoAnswer, or -1 with
// errno set for a write() the kernel refuses.
using SgIoHandler = std::function<int(sg_io_hdr_t&)>;

// A sysfs tree in a temporary folder plus open, ioctl and the sg v3 calls
// that act on it.
class FakeSystem {
 public:
  FakeSystem() {
    root_ = std::filesystem::temp_directory_path() /
            ("sg_layer_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::remove_all(root_);
  }
  ~FakeSystem() { std::filesystem::remove_all(root_); }

  void AddNode(const std::string& name, const FakeNode& node) {
    const auto folder = root_ / "class" / "scsi_generic" / name / "device";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "type") << node.sysfsType << "\n";
    nodes_[name] = node;
  }
  void AddHost(int host, const std::string& procName) {
    const auto folder = root_ / "class" / "scsi_host" / ("host" + std::to_string(host));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "proc_name") << procName << "\n";
  }
  void MakeEmptyClass() { std::filesystem::create_directories(root_ / "class" / "scsi_generic"); }

  SgSystem System() {
    SgSystem system;
    system.sysfsRoot = root_.string();
    system.deviceRoot = "/fake-dev";
    system.open = [this](const std::string& path, int flags) {
      std::lock_guard<std::mutex> lock(mutex_);
      opened.push_back(path);
      openFlags = flags;
      const auto found = nodes_.find(path.substr(std::strlen("/fake-dev/")));
      if (found == nodes_.end()) {
        errno = ENOENT;
        return -1;
      }
      if (found->second.openError != 0) {
        errno = found->second.openError;
        return -1;
      }
      if ((flags & O_EXCL) && found->second.exclusiveError != 0) {
        errno = found->second.exclusiveError;
        return -1;
      }
      openFlagHistory.push_back(flags);
      const int fd = nextFd_++;
      ++openCount;
      fdNames_[fd] = found->first;
      return fd;
    };
    system.close = [this](int fd) {
      std::lock_guard<std::mutex> lock(mutex_);
      closed.push_back(fd);
      fdNames_.erase(fd);
      answers_.erase(fd);  // a late answer is thrown away with its descriptor
      return 0;
    };
    system.ioctl = [this](int fd, unsigned long request, void* argument) {
      return Ioctl(fd, request, argument);
    };
    system.write = [this](int fd, const void* data, size_t size) { return Write(fd, data, size); };
    system.poll = [this](int fd, int timeoutMs) {
      polls.fetch_add(1);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = answers_.find(fd);
        if (found != answers_.end() && found->second.ready)
          return POLLIN | hangUp.load();
      }
      // A layer that spins on a hang-up still ends, at its deadline.
      if (hangUp.load() != 0 && polls.load() < kSpinPolls)
        return hangUp.load();
      platform::SleepMs(static_cast<uint32_t>(timeoutMs));
      return 0;
    };
    system.read = [this](int fd, void* data, size_t size) -> ssize_t {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto found = answers_.find(fd);
      if (found == answers_.end() || !found->second.ready || size != sizeof(sg_io_hdr_t)) {
        errno = EAGAIN;
        return -1;
      }
      std::memcpy(data, &found->second.header, size);
      answers_.erase(found);
      return static_cast<ssize_t>(size);
    };
    return system;
  }

  std::string LastSgIoNode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastSgIoNode_;
  }
  int LastSgIoFd() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastSgIoFd_;
  }

  // Changes what opening a node meets from now on.
  void SetOpenErrors(const std::string& name, int openError, int exclusiveError) {
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_.at(name).openError = openError;
    nodes_.at(name).exclusiveError = exclusiveError;
  }

  SgIoHandler sgIo = [](sg_io_hdr_t&) { return 0; };
  std::vector<std::string> opened;
  std::vector<int> closed;
  int openFlags = 0;
  std::vector<int> openFlagHistory;  // of the opens that succeeded
  size_t openCount = 0;
  std::atomic<int> sgIoCalls{0};
  std::atomic<int> inFlight{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> polls{0};
  std::atomic<int> hangUp{0};  // revents poll() gives beside an answer, or alone
  std::atomic<int> badFdWrites{0};

 private:
  struct Answer {
    sg_io_hdr_t header;
    bool ready;
  };

  ssize_t Write(int fd, const void* data, size_t size) {
    sg_io_hdr_t header{};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      EXPECT_EQ(size, sizeof header);
      const auto name = fdNames_.find(fd);
      if (name == fdNames_.end()) {
        badFdWrites.fetch_add(1);
        errno = EBADF;
        return -1;
      }
      EXPECT_EQ(answers_.count(fd), 0u) << "a command went out before the last answer was read";
      lastSgIoNode_ = name->second;
      lastSgIoFd_ = fd;
    }
    std::memcpy(&header, data, sizeof header);
    sgIoCalls.fetch_add(1);
    if (inFlight.fetch_add(1) != 0)
      overlaps.fetch_add(1);
    const int result = sgIo(header);
    inFlight.fetch_sub(1);
    if (result < 0)
      return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[fd] = {header, result != kNoAnswer};
    return static_cast<ssize_t>(size);
  }

  int Ioctl(int fd, unsigned long request, void* argument) {
    FakeNode node{};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto name = fdNames_.find(fd);
      if (name == fdNames_.end()) {
        errno = EBADF;
        return -1;
      }
      node = nodes_.at(name->second);
    }
    switch (request) {
      case SG_GET_VERSION_NUM:
        *static_cast<int*>(argument) = node.version;
        return 0;
      case SG_GET_SCSI_ID: {
        auto& id = *static_cast<sg_scsi_id*>(argument);
        id.host_no = node.host;
        id.channel = node.channel;
        id.scsi_id = node.id;
        id.lun = node.lun;
        id.scsi_type = node.scsiType >= 0 ? node.scsiType : node.sysfsType;
        return 0;
      }
    }
    errno = EINVAL;
    return -1;
  }

  static inline int counter_ = 0;
  std::filesystem::path root_;
  std::mutex mutex_;
  std::map<std::string, FakeNode> nodes_;
  std::map<int, std::string> fdNames_;  // of the open descriptors
  int nextFd_ = 100;
  std::map<int, Answer> answers_;  // by descriptor, written but not yet read
  std::string lastSgIoNode_;
  int lastSgIoFd_ = -1;
};

inline SRB_ExecSCSICmd ExecBlock(uint8_t hostAdapter, uint8_t flags, uint8_t opcode,
                                 uint8_t* buffer = nullptr, uint32_t length = 0) {
  SRB_ExecSCSICmd block{};
  block.command = SC_EXEC_SCSI_CMD;
  block.hostAdapter = hostAdapter;
  block.flags = flags;
  block.senseLength = 32;
  block.cdbLength = 10;
  block.cdb[0] = opcode;
  block.buffer = buffer;
  block.bufferLength = length;
  return block;
}

inline uint8_t StatusOf(SRB_ExecSCSICmd& block) {
  return std::atomic_ref<uint8_t>(block.status).load(std::memory_order_acquire);
}

// Real time, bounded: a worker that never finishes fails the test.
inline bool WaitSettled(SRB_ExecSCSICmd& block) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (StatusOf(block) == SS_PENDING) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// Holds SG_IO calls until the test lets them go.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int waiting = 0;

  void Pass() {
    std::unique_lock<std::mutex> lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  bool WaitForArrival() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [this] { return waiting > 0; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
};

class SgLayerFixture : public ::testing::Test {
 protected:
  // One CD unit at (0, 0, 0, 0) behind "ata_piix".
  void AddOneUnit() {
    fake_.AddHost(0, "ata_piix");
    fake_.AddNode("sg0", {5, 0, 0, 0, 0});
  }

  FakeSystem fake_;
  platform::FakeClock clock_;
  platform::ScopedClock scopedClock_{clock_};
};

}  // namespace aspi_sg
