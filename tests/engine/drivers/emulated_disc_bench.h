#pragma once

// A driver handle on the emulated MMC recorder with a disc laid out by the
// test: the discs that the disc information commands and the disc contents
// are read from.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/manager.h"
#include "engine/devlib/aspi_transport.h"
#include "engine/devlib/byte_order.h"
#include "engine/devlib/scsi_device.h"
#include "engine/drivers/drv_cwtools.h"
#include "engine/drivers/helpers_mmc.h"
#include "engine/drivers/helpers_mmccw.h"
#include "engine/drivers/mode_page.h"
#include "platform/emu/host.h"
#include "tests/devlib/device_test_bench.h"
#include "tests/devlib/emulated_unit_faults.h"
#include "tests/engine/drivers/drivers_test_support.h"

namespace disc_test {

// What the unit's free-blocks entry answers in these tests.
inline constexpr uint32_t kFreeBlocks = 123456;

inline uint32_t FixedFreeBlocks(drivers::DriverHandle*) {
  return kFreeBlocks;
}

// The mode page entries as the MMC descriptors build them on the mode data
// helpers: the page cut out of MODE SENSE(10), and sent back inside fresh
// mode data with MODE SELECT(10).
inline zelk::IModePage* ModeSenseOnHelpers(drivers::DriverHandle* handle, int32_t pageCode,
                                           int32_t subpage) {
  drivers::ByteBlock data;
  std::span<uint8_t> page;
  if (!drivers::ModeSense10(handle, static_cast<uint8_t>(pageCode), subpage, data) ||
      !drivers::FindModePage(handle, data, pageCode, subpage, page))
    return nullptr;
  zelk::Ref<zelk::IModePage> made =
      drivers::MakeModePage(static_cast<uint32_t>(page.size()), pageCode, subpage);
  std::memcpy(made->GetData(), page.data(), page.size());
  return made.detach();
}

inline bool ModeSelectOnHelpers(drivers::DriverHandle* handle, zelk::IModePage* object) {
  drivers::ByteBlock data;
  std::span<uint8_t> page;
  if (!drivers::ModeSense10(handle, static_cast<uint8_t>(object->GetPageCode()),
                            object->GetSubpageCode(), data) ||
      !drivers::FindModePage(handle, data, object->GetPageCode(), object->GetSubpageCode(), page))
    return false;
  std::memcpy(page.data(), object->GetData(), std::min<size_t>(page.size(), object->GetLength()));
  drivers::PrepareModeSelect(handle, data, object->GetPageCode(), object->GetSubpageCode());
  std::memcpy(handle->device->TransferBuffer(), data.data(), data.size());
  uint8_t cdb[10] = {0x55, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  devlib::PutBE16(&cdb[7], static_cast<uint32_t>(data.size()));
  return drivers::ExecuteCdb(handle, cdb, static_cast<uint32_t>(data.size()), devlib::kDataOut);
}

// The MMC descriptor with the entries these tests pin down.
inline drivers::DriverDescriptor TestDescriptor() {
  drivers::DriverDescriptor descriptor = drivers::kMmcCwDriver;
  descriptor.GetFreeBlocks = FixedFreeBlocks;
  descriptor.ModeSense = ModeSenseOnHelpers;
  descriptor.ModeSelect = ModeSelectOnHelpers;
  descriptor.LockTray = drivers::LockTray;
  descriptor.WaitUntilReady = drivers::WaitUntilReady;
  return descriptor;
}

// One track as the test lays it out: data blocks before the run-out.
struct TrackPlan {
  emu::TrackMode mode = emu::TrackMode::Audio;
  uint8_t control = 0;
  int32_t blocks = 1000;
};
inline constexpr TrackPlan kAudio{};
inline constexpr TrackPlan kData{emu::TrackMode::Mode1, 0x04, 2000};

enum class LastSession { kOpen, kClosed, kFinalized };

// Sessions written track-at-once, each closed but the last, which ends as
// asked.
inline emu::Medium DiscWith(std::initializer_list<std::vector<TrackPlan>> sessions,
                            LastSession last) {
  emu::Medium disc = emu::Medium::Blank(emu::MediumKind::BlankCdr74, std::nullopt);
  size_t index = 0;
  for (const std::vector<TrackPlan>& session : sessions) {
    for (const TrackPlan& plan : session) {
      emu::Track& track = disc.openTrack(plan.mode, plan.control);
      track.length = plan.blocks;
      disc.markWritten(track.start, plan.blocks);
      disc.closeTrack(true);
    }
    const bool isLast = ++index == sessions.size();
    if (!isLast || last != LastSession::kOpen)
      disc.closeSession(isLast && last == LastSession::kFinalized);
  }
  return disc;
}

// A command of the unit's log as "<cdb> <direction> <length>", the block cut
// to its group's length.
inline std::string CommandOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> bytes;
  std::string word;
  while (in >> word && word.size() == 2 && word != "in")
    bytes.push_back(word);
  std::string length;
  in >> length;
  const unsigned opcode = bytes.empty() ? 0 : std::stoul(bytes[0], nullptr, 16);
  const size_t cdbLength = opcode < 0x20 ? 6 : opcode < 0x60 ? 10 : 12;
  bytes.resize(std::min(bytes.size(), cdbLength));
  std::string text;
  for (const std::string& b : bytes)
    text += b + " ";
  return text + word + " " + length;
}

class EmulatedDiscBench : public ::testing::Test {
 protected:
  EmulatedDiscBench() {
    zelk::CreateManager(zelk::kIdManager, manager_.put_void());
    source_ = zelk::adopt(new drivers_test::RecordingSource);
  }

  ~EmulatedDiscBench() override {
    handle_.reset();
    manager_.reset();
    zelk::CleanupManager();
    zelk::UnloadAspiLibrary();
    host = nullptr;
    std::filesystem::remove_all(folder_);
  }

  void TearDown() override {
    if (unit_ != nullptr && !expectViolations_) {
      for (const emu::Violation& violation : unit_->violations())
        ADD_FAILURE() << std::hex << int{violation.opcode} << ": " << violation.what;
    }
  }

  // A unit holding `disc` (none: an empty tray) behind a handle of the test
  // descriptor.
  void Start(const emu::Medium* disc, std::initializer_list<const char*> faults = {}) {
    emu::UnitConfig config = emu::DefaultUnit();
    if (!disc)
      config.medium.kind = emu::MediumKind::None;
    devlib_test::AddFaults(config, faults);
    unit_ = &host_.AddUnit(config);
    if (disc)
      unit_->medium() = *disc;
    host = &host_;
    zelk::InstallAspiEntryPoints({&SupportInfo, &Send, nullptr});
    auto device = std::make_unique<devlib::ScsiDevice>(aspi_);
    device->UseMessageFile(devlib::ProfileFile(folder_ + "/SCSI.MSG", ".MSG", folder_ + "/x"));
    device->UseSettingsStore(platform::SettingsStore(folder_));
    ASSERT_TRUE(device->OpenDevice(0, 0));
    handle_ = std::make_unique<drivers::DriverHandle>();
    handle_->device = std::move(device);
    handle_->transport = std::make_unique<zelk::AspiTransport>(0, 0, 0);
    handle_->manager = manager_;
    handle_->messageSource = source_.get();
    handle_->descriptor = &descriptor_;
    unit_->log().Clear();
    source_->Take();
  }

  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const std::string& line : unit_->log().lines())
      commands.push_back(CommandOf(line));
    return commands;
  }

  // The coded messages, debug reports left out.
  std::vector<std::tuple<zelk::Operation, zelk::Phase, int32_t>> Coded() {
    std::vector<std::tuple<zelk::Operation, zelk::Phase, int32_t>> coded;
    for (const drivers_test::Posted& p : source_->Take()) {
      if (p.code != 59)
        coded.emplace_back(p.op, p.phase, p.code);
    }
    return coded;
  }

  static uint32_t SupportInfo() { return host->SupportInfo(); }
  static uint32_t Send(void* srb) { return host->Send(srb); }
  static inline emu::Host* host = nullptr;

  std::string folder_ = devlib_test::MakeTestFolder();
  devlib_test::CurrentFolder inFolder_{folder_};
  platform::FakeClock clock_;
  platform::ScopedClock scopedClock_{clock_};
  emu::Host host_{&clock_};
  emu::Unit* unit_ = nullptr;
  zelk::AspiManager aspi_;
  zelk::Ref<zelk::IManager> manager_;
  zelk::Ref<drivers_test::RecordingSource> source_;
  drivers::DriverDescriptor descriptor_ = TestDescriptor();
  std::unique_ptr<drivers::DriverHandle> handle_;
  bool expectViolations_ = false;
};

}  // namespace disc_test
