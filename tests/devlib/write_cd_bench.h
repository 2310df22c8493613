#pragma once

// Writing a planned audio disc through the whole engine to an emulated
// recorder: the manager enumerates the emulated bus, the client's event sink
// records what the write reports and answers the abort question, the disc is
// planned on the recorder's own disc object with tagged audio, and the unit's
// medium and image are read back. The fake clock runs every wait at once and
// lets the bus finish pending commands while the writer sleeps between polls.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/manager.h"
#include "engine/devlib/aspi_transport.h"
#include "engine/drivers/driver_descriptor.h"
#include "engine/drivers/driver_handle.h"
#include "engine/recorder/drive.h"
#include "engine/streams/memory_stream.h"
#include "platform/clock.h"
#include "platform/emu/host.h"
#include "tests/devlib/emulated_bus_bench.h"
#include "tests/devlib/emulated_unit_faults.h"
#include "tests/engine/core/core_fakes.h"
#include "tests/engine/streams/stream_test_support.h"
#include "zelk/idisc.h"
#include "zelk/irecorder.h"
#include "zelk/message_codes.h"
#include "zelk/object_impl.h"
#include "zelk/write_settings.h"

namespace write_bench {

constexpr uint32_t kBlock = 2352;
constexpr uint64_t kSecond = 75 * kBlock;

using Coded = std::tuple<zelk::Operation, zelk::Phase, int32_t>;

// The client: what reaches it, in order, and an abort answer a test chooses.
class ClientSink final : public zelk::Object<zelk::IEventSink, zelk::kIdEventSink> {
 public:
  bool OnMessage(zelk::IRecorder*, zelk::Operation op, zelk::Phase phase, int32_t code,
                 zelk::IValueBag* params) override {
    std::lock_guard lock(mutex);
    messages.emplace_back(op, phase, code);
    for (int32_t i = 0; params && i < params->GetCount(); ++i) {
      zelk::IString* name = params->GetName(i);
      if (!name || std::string_view(name->GetText()) != "MESSAGE" ||
          params->GetType(i) != zelk::kValueObject)
        continue;
      auto* object = reinterpret_cast<zelk::IObject*>(params->GetValue(i));
      if (zelk::Ref<zelk::IString> text = zelk::share(object).query<zelk::IString>(zelk::kIdString))
        texts.emplace_back(code, text->GetText());
    }
    if (op == zelk::Operation::Write && code == zelk::kMsgWritePartDone)
      ++blockWrites;
    if (onReport)
      onReport(code, params);
    return true;
  }
  bool OnProgress(zelk::IRecorder*, zelk::ProgressKind, int32_t value) override {
    std::lock_guard lock(mutex);
    progress.push_back(value);
    return true;
  }
  bool OnBuffer(zelk::IRecorder*, int32_t, int32_t value) override {
    std::lock_guard lock(mutex);
    fill.push_back(value);
    return true;
  }
  bool IsAborted(zelk::IRecorder*, zelk::ProgressKind) override { return abortWhen && abortWhen(); }

  // The write's own reports in order, each run of block reports as one.
  std::vector<Coded> WriteReports() {
    static const int32_t own[] = {zelk::kMsgChecksOk,           zelk::kMsgWriteSettings,
                                  zelk::kMsgPreBuffering,       zelk::kMsgRecordingCd,
                                  zelk::kMsgWritingTrack,       zelk::kMsgWritePartDone,
                                  zelk::kMsgWritingLeadOut,     zelk::kMsgRecordingCompleted,
                                  zelk::kMsgDetachingCd,        zelk::kMsgNoError,
                                  zelk::kMsgUserAborted,        zelk::kMsgResettingDevice,
                                  zelk::kMsgWriteFailed,        zelk::kMsgCouldNotWrite,
                                  zelk::kMsgBufferUnderrun,     zelk::kMsgCdLost,
                                  zelk::kMsgCanBeWrittenFailed, zelk::kMsgGeneralOptionsFailed,
                                  zelk::kMsgBufferTooSmall,     zelk::kMsgWritingLeadIn,
                                  zelk::kMsgWritingData,        zelk::kMsgStreamShorterThanTrack};
    std::lock_guard lock(mutex);
    std::vector<Coded> coded;
    for (const Coded& c : messages) {
      const auto& [op, phase, code] = c;
      if (op != zelk::Operation::Write ||
          std::find(std::begin(own), std::end(own), code) == std::end(own))
        continue;
      if (code == zelk::kMsgWritePartDone && !coded.empty() && coded.back() == c)
        continue;
      coded.push_back(c);
    }
    return coded;
  }
  // The text a report of `code` carried under "MESSAGE", the first one.
  std::string TextOf(int32_t code) {
    std::lock_guard lock(mutex);
    for (const auto& [c, text] : texts)
      if (c == code)
        return text;
    return {};
  }
  // Every report of one code, whatever its operation.
  int Count(int32_t code) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [&](const Coded& c) { return std::get<2>(c) == code; }));
  }
  std::vector<Coded> Of(zelk::Operation operation) {
    std::lock_guard lock(mutex);
    std::vector<Coded> coded;
    for (const Coded& c : messages)
      if (std::get<0>(c) == operation && std::get<2>(c) != 59)
        coded.push_back(c);
    return coded;
  }

  std::mutex mutex;
  std::vector<Coded> messages;
  std::vector<std::pair<int32_t, std::string>> texts;  // code, its "MESSAGE"
  std::vector<int32_t> progress;
  std::vector<int32_t> fill;
  std::atomic<int> blockWrites{0};
  std::function<bool()> abortWhen;
  // Each report with its parameters, on the reporting thread (under the lock).
  std::function<void(int32_t code, zelk::IValueBag* params)> onReport;
};

// A unit the identification table gives the generic ATAPI recorder class.
inline emu::UnitConfig GenericRecorder(std::initializer_list<const char*> faults = {}) {
  emu::UnitConfig config = emu::DefaultUnit();
  config.vendor = "MITSUMI";
  config.product = "CR-2600TE";
  devlib_test::AddFaults(config, faults);
  return config;
}

inline zelk::WriteSettings Settings(bool simulation = false, bool dao = false, bool noEject = false,
                                    uint32_t bufferBytes = 16777216) {
  return {bufferBytes, 4, static_cast<uint8_t>(simulation), static_cast<uint8_t>(dao),
          static_cast<uint8_t>(noEject)};
}

class WriteCdBench : public devlib_test::EmulatedBusBench {
 protected:
  WriteCdBench() {
    std::filesystem::create_directories(folder_ + "/settings");
    setenv("VELMORIA_CONFIG_DIR", (folder_ + "/settings").c_str(), 1);
    clock_.SetSleepHook([this](uint32_t) { host_.Poll(); });
  }
  ~WriteCdBench() override {
    disc.reset();
    recorder.reset();
    manager.reset();
    zelk::CleanupManager();
    unsetenv("VELMORIA_CONFIG_DIR");
  }

  // The unit on the bus, enumerated by the manager; the recorder it lists.
  void Start(emu::UnitConfig config) {
    AddUnit(config);
    zelk::GetAspiManager().Init(false);
    zelk::CreateManager(zelk::kIdManager, manager.put_void());
    ASSERT_TRUE(manager);
    manager->SetEventSink(sink.get(), nullptr);
    ASSERT_TRUE(manager->EnumerateDevices());
    ASSERT_EQ(manager->GetRecorderCount(), 1);
    recorder = zelk::adopt(manager->GetRecorder(0));
    ASSERT_TRUE(recorder);
  }

  // The unit behind a recorder object of the engine over a device object of
  // the test's choice, with the descriptor enumeration gives the generic
  // recorder.
  template <class Device>
  void StartWith(emu::UnitConfig config) {
    AddUnit(config);
    zelk::CreateManager(zelk::kIdManager, manager.put_void());
    ASSERT_TRUE(manager);
    manager->SetEventSink(sink.get(), nullptr);
    auto device = std::make_unique<Device>(aspi_);
    device->UseMessageFile(devlib::ProfileFile(folder_ + "/SCSI.MSG", ".MSG", folder_ + "/x"));
    device->UseSettingsStore(platform::SettingsStore(folder_ + "/settings"));
    ASSERT_TRUE(device->OpenDevice(0, 0));
    auto* handle = new drivers::DriverHandle;
    handle->device = std::move(device);
    handle->transport = std::make_unique<zelk::AspiTransport>(0, 0, 0);
    handle->manager = manager;
    zelk::Ref<zelk::IMessageHub> hub = manager.query<zelk::IMessageHub>(zelk::kIdMessageHub);
    zelk::Ref<zelk::Drive> drive =
        zelk::MakeDrive(manager.get(), hub.get(), drivers::kCwDriver, handle);
    ASSERT_TRUE(drive);
    hub->AddMessageSource(drive->source());
    recorder = zelk::share<zelk::IRecorder>(drive->recorder());
  }

  // One new session of audio tracks of these lengths, track n tagged n.
  void Plan(std::vector<uint64_t> lengths, bool finalize = false) {
    disc = zelk::adopt(recorder->CreateDisc(0));
    ASSERT_TRUE(disc);
    ASSERT_TRUE(disc->SetMultisession(!finalize));
    zelk::Ref<zelk::ISession> session = zelk::adopt(disc->CreateSession());
    ASSERT_TRUE(session);
    for (uint64_t length : lengths)
      AddTrack(session.get(),
               zelk::testing::TaggedBytes(static_cast<uint32_t>(audio.size() + 1), length));
  }
  void AddTrack(zelk::ISession* session, std::vector<uint8_t> bytes) {
    audio.push_back(std::move(bytes));
    zelk::Ref<zelk::IDataStream> stream = zelk::MakeMemoryStream(
        nullptr, audio.back().data(), static_cast<uint32_t>(audio.back().size()));
    AttachTrack(session, stream.get());
  }
  void AttachTrack(zelk::ISession* session, zelk::IDataStream* stream) {
    zelk::Ref<zelk::ITrack> track =
        zelk::adopt(session->CreateTrack(zelk::kTrackTypeAudio, zelk::kIdTrack2));
    ASSERT_TRUE(track);
    ASSERT_TRUE(track->AttachDataStream(stream));
  }

  bool Write(const zelk::WriteSettings& settings) {
    bool ok = false;
    zelk::testing::RunWithWatchdog(std::chrono::seconds(60),
                                   [&] { ok = recorder->WriteCD(disc.get(), &settings); });
    return ok;
  }

  // Track n's blocks on the medium are its audio completed with zeros to
  // `blocks` blocks, in the unit's store and in the image file.
  void ExpectTrack(int n, uint64_t blocks) {
    SCOPED_TRACE("track " + std::to_string(n));
    const emu::Track* track = unit_->medium().track(n);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->length, static_cast<int32_t>(blocks) + emu::kRunOutBlocks);
    std::vector<uint8_t> expected = audio[n - 1];
    expected.resize(blocks * kBlock, 0);
    std::ifstream bin(folder_ + "/disc.bin", std::ios::binary);
    std::vector<uint8_t> stored(kBlock);
    for (uint64_t b = 0; b < blocks; ++b) {
      const auto at = expected.begin() + static_cast<ptrdiff_t>(b * kBlock);
      const std::vector<uint8_t> sent(at, at + kBlock);
      ASSERT_EQ(unit_->ReadBlock(track->start + static_cast<int32_t>(b)), sent) << "block " << b;
      bin.seekg(static_cast<std::streamoff>(track->start + b + 150) * kBlock);
      bin.read(reinterpret_cast<char*>(stored.data()), kBlock);
      ASSERT_EQ(stored, sent) << "image block " << b;
    }
  }

  zelk::Ref<zelk::IManager> manager;
  zelk::Ref<ClientSink> sink = zelk::adopt(new ClientSink);
  zelk::Ref<zelk::IRecorder> recorder;
  zelk::Ref<zelk::ICD> disc;
  std::vector<std::vector<uint8_t>> audio;
};

}  // namespace write_bench
