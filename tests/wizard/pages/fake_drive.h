#pragma once

// A recorder and its disc objects as the insert-disc logic sees them: the
// medium in the drive is whatever the test's script says at each look, and
// the recorder remembers on which threads it was asked and what it did with
// its tray.

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "wizard/pages/disc_detection.h"
#include "zelk/idisc.h"
#include "zelk/irecorder.h"
#include "zelk/object_impl.h"

namespace pages_test {

// kBecomingReady: not read, the unit still spinning a disc up; kGone: not
// read, and the unit no longer answers at all.
enum class Medium { kNone, kEmpty, kFinalized, kMultisession, kOther, kBecomingReady, kGone };

class FakeDisc final : public zelk::Object<zelk::ICD, zelk::kIdCD, zelk::kIdCD2> {
 public:
  explicit FakeDisc(Medium medium) : medium_(medium) {}

  zelk::IDevice* GetDevice() override { return nullptr; }
  bool Attach() override { return IsAttached(); }
  bool Detach() override { return true; }
  bool IsAttached() override {
    return medium_ != Medium::kNone && medium_ != Medium::kBecomingReady &&
           medium_ != Medium::kGone;
  }
  bool IsPseudoAttached() override { return IsAttached(); }
  int32_t GetReservedValue() override { return 0; }
  bool IsMultisession() override { return medium_ == Medium::kMultisession; }
  bool IsFinalized() override { return medium_ == Medium::kFinalized; }
  bool IsDiscChanged() override { return changed.load(); }
  int32_t GetSessionCount() override { return 0; }
  zelk::ISession* GetSession(int32_t) override { return nullptr; }
  zelk::ISession* GetSessionByNumber(int32_t) override { return nullptr; }
  zelk::ITrack* FindTrack(int32_t) override { return nullptr; }
  zelk::ICD* CreatePseudoCopy() override { return nullptr; }
  bool IsEmpty() override { return medium_ == Medium::kEmpty; }
  int32_t GetRemainingBlocks() override { return 0; }
  bool TestReserved(int32_t) override { return false; }
  bool SetFinalized(bool) override { return false; }
  bool SetMultisession(bool) override { return false; }
  int32_t FirstNewSessionIndex() override { return -1; }
  zelk::ISession* CreateSession() override { return nullptr; }
  bool RemoveSession(zelk::ISession*) override { return false; }

  std::atomic<bool> changed{false};

 private:
  Medium medium_;
};

// The engine's word on the recorder's last look, as the sink would keep it.
class FakeRecorder final
    : public zelk::Object<zelk::IRecorder, zelk::kIdRecorder, zelk::kIdRecorder2>,
      public tesmond::pages::IDiscDetection {
 public:
  // The medium at the n-th look (from 0); the last answer stays.
  explicit FakeRecorder(std::function<Medium(int look)> script = {}) : script_(std::move(script)) {}

  bool GetDeviceInfo(drivers::DeviceInfoRecord* info) override {
    Note();
    *info = {};
    std::snprintf(info->vendorProduct, sizeof info->vendorProduct, "%s", vendorProduct.c_str());
    info->hostAdapter = static_cast<uint8_t>(host);
    info->target = static_cast<uint8_t>(target);
    // A unit busy with a disc refuses a few asks and answers again.
    if (silentAsks.load() > 0 && silentAsks.fetch_sub(1) > 0)
      return false;
    // Gone as soon as the script says so, even before a look finds it.
    return infoReadable && !gone.load() && !(script_ && script_(looks.load()) == Medium::kGone);
  }
  zelk::ICD* CreateDisc(uint32_t) override {
    Note();
    const int look = looks.fetch_add(1);
    const Medium medium = script_(look);
    becomingReady = medium == Medium::kBecomingReady;
    if (medium == Medium::kGone)
      gone = true;
    auto* disc = new FakeDisc(medium);
    return disc;
  }
  bool IsBecomingReady(zelk::IRecorder* recorder) override {
    return recorder == this && becomingReady.load();
  }
  bool GetCapabilityFlag(drivers::WriterCapsRecord*) override { return false; }
  bool OpenTray() override {
    Note();
    ++trayOpens;
    return true;
  }
  bool CloseTray() override { return true; }
  bool LockTray(bool lock) override {
    Note();
    if (!lock)
      ++unlocks;
    return true;
  }
  void ResetDevice() override {}
  bool GetWriterCaps(drivers::WriterCapsRecord* caps) override {
    Note();
    *caps = {};
    speedList = speeds;
    speedList.push_back(0);
    caps->writeSpeeds = speedList.data();
    caps->daoSupported = dao ? 1 : 0;
    return capsReadable;
  }
  bool WriteCD(zelk::ICD*, const zelk::WriteSettings*) override { return false; }
  bool CanCDBeWritten(zelk::ICD*, const zelk::WriteSettings*, uint32_t) override { return false; }
  bool WritePart(uint32_t*, zelk::IBuffer*) override { return false; }
  zelk::IBuffer* CreateWriteBuffer(uint32_t, uint32_t) override { return nullptr; }

  std::set<std::thread::id> Threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

  // What the unit tells about itself.
  std::string vendorProduct = "NOBODY  CD-RW 8X";
  int host = 0;
  int target = 0;
  bool infoReadable = true;
  std::atomic<int> silentAsks{0};  // asks refused before it answers again
  bool capsReadable = true;
  std::vector<int32_t> speeds{1, 2, 4, 8};
  bool dao = true;

  std::atomic<bool> becomingReady{false};
  std::atomic<bool> gone{false};  // from the first look at kGone on
  std::atomic<int> looks{0};
  std::atomic<int> trayOpens{0};
  std::atomic<int> unlocks{0};

 private:
  void Note() {
    std::lock_guard lock(mutex_);
    threads_.insert(std::this_thread::get_id());
  }
  std::function<Medium(int)> script_;
  std::vector<int32_t> speedList;
  std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

}  // namespace pages_test
