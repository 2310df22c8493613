#pragma once

// What a write entry test stands on: one emulated MMC recorder on the bus of
// the emulated bus bench, a recorder object of the device library opened on
// it, a driver handle with the live engine manager, a message source that
// keeps every report with its parameters, and the fake clock, whose 2 ms
// sleeps also give the emulated bus its turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/manager.h"
#include "engine/core/value_bag.h"
#include "engine/devlib/models/dev_atapi_recorder.h"
#include "engine/drivers/driver_descriptor.h"
#include "engine/drivers/driver_handle.h"
#include "platform/clock.h"
#include "platform/emu/host.h"
#include "tests/devlib/emulated_bus_bench.h"
#include "tests/devlib/emulated_unit_faults.h"
#include "zelk/istring.h"
#include "zelk/object_impl.h"

namespace writer_bench {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kAudioBlock = 2352;
// What the write process hands one block write: 65536 bytes of whole blocks.
constexpr uint32_t kBlocksPerWrite = 27;

struct Report {
  zelk::Operation op;
  zelk::Phase phase;
  int32_t code;
  zelk::Ref<zelk::IValueBag> params;

  // An integer parameter stored under exactly this name.
  std::optional<int32_t> Int(const char* name) const {
    if (!params)
      return std::nullopt;
    for (int32_t i = 0; i < params->GetCount(); ++i) {
      zelk::IString* key = params->GetName(i);
      if (key && std::string(key->GetText()) == name && params->GetType(i) == zelk::kValueInt)
        return static_cast<int32_t>(params->GetValue(i));
    }
    return std::nullopt;
  }
  std::string Message() const {
    if (!params)
      return {};
    for (int32_t i = 0; i < params->GetCount(); ++i) {
      zelk::IString* key = params->GetName(i);
      if (key && std::string(key->GetText()) == "MESSAGE" &&
          params->GetType(i) == zelk::kValueObject) {
        auto* object = reinterpret_cast<zelk::IObject*>(params->GetValue(i));
        zelk::Ref<zelk::IString> text =
            zelk::share(object).template query<zelk::IString>(zelk::kIdString);
        return text ? text->GetText() : std::string();
      }
    }
    return {};
  }
  bool IsLocation() const {
    const std::string text = Message();
    return code == 59 && text.find('@') != std::string::npos && text.ends_with(":\n");
  }
};

class KeepingSource final : public zelk::Object<zelk::IMessageSource, zelk::kIdMessageSource> {
 public:
  void SetKindFiltered(zelk::MessageKind, bool) override {}
  bool IsKindFiltered(zelk::MessageKind) override { return false; }
  bool IsMessageFiltered(int32_t) override { return false; }
  void ReportMessage(zelk::Operation op, zelk::Phase phase, int32_t code,
                     zelk::IValueBag* params) override {
    reports.push_back({op, phase, code, zelk::share(params)});
  }
  void ReportProgress(zelk::ProgressKind, int32_t) override {}
  void ReportBuffer(int32_t, int32_t) override {}
  bool QueryAbort(zelk::ProgressKind) override { return false; }
  zelk::IValueBag* CreateParams() override { return zelk::MakeValueBag().detach(); }

  std::vector<Report> Take() { return std::exchange(reports, {}); }
  // The coded reports, debug texts left out.
  std::vector<int32_t> Codes() {
    std::vector<int32_t> codes;
    for (const Report& r : Take()) {
      if (r.code != 59)
        codes.push_back(r.code);
    }
    return codes;
  }

  std::vector<Report> reports;
};

// Audio in which every 32-bit word tells track, block and word apart.
inline Bytes AudioBlock(int track, int32_t block) {
  Bytes data(kAudioBlock);
  for (uint32_t word = 0; word < kAudioBlock / 4; ++word) {
    const uint32_t value =
        (static_cast<uint32_t>(track) << 28) ^ (static_cast<uint32_t>(block) << 10) ^ word;
    std::memcpy(&data[word * 4], &value, 4);
  }
  return data;
}

inline emu::UnitConfig UnitWith(std::initializer_list<const char*> faults = {}) {
  emu::UnitConfig config = emu::DefaultUnit();
  config.vendor = "NOBODY";
  config.product = "CD-RW 8X";
  devlib_test::AddFaults(config, faults);
  return config;
}

class EmulatedWriterBench : public devlib_test::EmulatedBusBench {
 protected:
  EmulatedWriterBench() { zelk::CreateManager(zelk::kIdManager, manager.put_void()); }

  // A command the unit holds pending moves on while the writer sleeps
  // between its polls. Not with slow commands: those sleep inside the bus.
  void PollWhileSleeping() {
    clock_.SetSleepHook([this](uint32_t) { host_.Poll(); });
  }
  ~EmulatedWriterBench() override {
    handle.reset();
    manager.reset();
    zelk::CleanupManager();
  }

  template <class Device = devlib::Dev_ATAPIRecorder>
  void Start(emu::UnitConfig config, const drivers::DriverDescriptor& descriptor) {
    AddUnit(config);
    auto device = std::make_unique<Device>(aspi_);
    device->UseMessageFile(devlib::ProfileFile(folder_ + "/SCSI.MSG", ".MSG", folder_ + "/x"));
    device->UseSettingsStore(platform::SettingsStore(folder_));
    ASSERT_TRUE(device->OpenDevice(static_cast<uint16_t>(config.hostAdapter),
                                   static_cast<uint16_t>(config.target)));
    handle = std::make_unique<drivers::DriverHandle>();
    handle->device = std::move(device);
    handle->transport = std::make_unique<zelk::AspiTransport>(config.hostAdapter, config.target, 0);
    handle->manager = manager;
    handle->messageSource = source.get();
    handle->descriptor = &descriptor;
    unit_->log().Clear();
  }

  // The blocks of one track as the write process sends them: copied into
  // the transfer buffer, at most 27 a call, the last call without the
  // more-data flag. The first failing call ends it.
  bool WriteTrackBlocks(int track, uint32_t address, int32_t blocks) {
    for (int32_t first = 0; first < blocks; first += kBlocksPerWrite) {
      const int32_t n = std::min<int32_t>(kBlocksPerWrite, blocks - first);
      uint8_t* buffer = handle->descriptor->GetDataBuffer(handle.get());
      for (int32_t i = 0; i < n; ++i)
        std::memcpy(buffer + i * kAudioBlock, AudioBlock(track, first + i).data(), kAudioBlock);
      const uint8_t more = first + n < blocks ? 1 : 0;
      if (!handle->descriptor->WriteBlocks(handle.get(), address + static_cast<uint32_t>(first),
                                           static_cast<uint32_t>(n), kAudioBlock, more))
        return false;
    }
    return true;
  }

  // The unit's medium and the image hold exactly the blocks sent.
  void ExpectTrackOnDisc(int track, uint32_t address, int32_t blocks) {
    SCOPED_TRACE("track " + std::to_string(track));
    const emu::Track* written = unit_->medium().track(track);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->start, static_cast<int32_t>(address));
    EXPECT_EQ(written->length, blocks + emu::kRunOutBlocks);
    std::ifstream bin(folder_ + "/disc.bin", std::ios::binary);
    for (int32_t b = 0; b < blocks; ++b) {
      const Bytes sent = AudioBlock(track, b);
      ASSERT_EQ(unit_->ReadBlock(static_cast<int32_t>(address) + b), sent) << "block " << b;
      Bytes stored(kAudioBlock);
      bin.seekg(static_cast<std::streamoff>(address + static_cast<uint32_t>(b) + 150) *
                kAudioBlock);
      bin.read(reinterpret_cast<char*>(stored.data()), kAudioBlock);
      ASSERT_EQ(stored, sent) << "image block " << b;
    }
  }

  std::vector<std::string> Log() const { return unit_->log().lines(); }

  zelk::Ref<zelk::IManager> manager;
  zelk::Ref<KeepingSource> source = zelk::adopt(new KeepingSource);
  std::unique_ptr<drivers::DriverHandle> handle;
};

}  // namespace writer_bench
