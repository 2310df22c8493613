#pragma once

// A whole wizard run without widgets: the real engine over an emulated
// recorder (enumerated by the manager as the wizard's options page finds it),
// the pages' presenters with fake views that answer every question, the
// test's thread as the window thread, and the fake clock, whose sleeps also
// give the emulated bus its turn. Audio files are made by the test or come
// from the fixtures made at build time. The unit's protocol-violation list
// must be empty at the end unless a test says otherwise.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/manager.h"
#include "engine/devlib/aspi_transport.h"
#include "platform/clock.h"
#include "platform/emu/fault_script.h"
#include "platform/emu/host.h"
#include "tests/wizard/engine_session.h"
#include "tests/wizard/pages/page_test_support.h"
#include "tests/wizard/wizard_test_support.h"
#include "wizard/core/disc_detection_notes.h"
#include "wizard/engine_manager.h"
#include "wizard/pages/disc_preparation.h"
#include "wizard/pages/status_target.h"
#include "wizard/pages/write_options.h"
#include "wizard/pages/write_status.h"
#include "zelk/object_impl.h"

namespace pages_test {

// The event sink the pages talk to: engine texts in English as status lines,
// the first error of a write, and the abort answers the page sets.
class TestSink final : public zelk::Object<zelk::IEventSink, zelk::kIdEventSink>,
                       public tesmond::pages::IWriteControl {
 public:
  explicit TestSink(zelk::IManager* manager) : manager_(manager) {}

  bool OnMessage(zelk::IRecorder* recorder, zelk::Operation op, zelk::Phase phase, int32_t code,
                 zelk::IValueBag* params) override {
    discDetection_.OnMessage(recorder, op, phase, code);
    if (onAnyMessage)
      onAnyMessage(code);
    const zelk::MessageKind kind = manager_->GetMessageKind(code);
    if (kind != zelk::MessageKind::Error && kind != zelk::MessageKind::Warning &&
        kind != zelk::MessageKind::Info)
      return true;
    // As the wizard's sink: a short read and a tray that will not move are
    // no write errors.
    if (kind == zelk::MessageKind::Error && code != -27 && (code < -5 || code > -2)) {
      int32_t none = 0;
      firstError_.compare_exchange_strong(none, code);
    }
    zelk::Ref<zelk::IString> text = zelk::adopt(manager_->FormatMessageText(code, params));
    std::lock_guard lock(mutex_);
    codes.push_back(code);
    threads.insert(std::this_thread::get_id());
    if (onMessage)
      onMessage(code);
    if (target_ && text && code != -27)
      target_->PostStatusLine(text->GetText());
    return true;
  }
  bool OnProgress(zelk::IRecorder*, zelk::ProgressKind kind, int32_t value) override {
    if (onProgress)
      onProgress(kind, value);
    std::lock_guard lock(mutex_);
    if (target_ && (kind == zelk::ProgressKind::Writing || kind == zelk::ProgressKind::Caching))
      target_->PostProgress(value);
    return true;
  }
  bool OnBuffer(zelk::IRecorder*, int32_t, int32_t value) override {
    std::lock_guard lock(mutex_);
    if (target_)
      target_->PostBuffer(value);
    return true;
  }
  bool IsAborted(zelk::IRecorder*, zelk::ProgressKind kind) override {
    return kind == zelk::ProgressKind::Writing ? writeAbort_.load() : preparationAbort_.load();
  }

  void SetStatusTarget(tesmond::pages::IStatusTarget* target) override {
    std::lock_guard lock(mutex_);
    target_ = target;
  }
  void SetWriteAbort(bool abort) override { writeAbort_ = abort; }
  void SetPreparationAbort(bool abort) override { preparationAbort_ = abort; }
  int32_t GetFirstError() override { return firstError_.load(); }
  void ClearFirstError() override { firstError_ = 0; }
  bool IsBecomingReady(zelk::IRecorder* recorder) override {
    return discDetection_.IsBecomingReady(recorder);
  }

  std::vector<int32_t> Codes() {
    std::lock_guard lock(mutex_);
    return codes;
  }
  // The threads the engine reported on.
  std::set<std::thread::id> Threads() {
    std::lock_guard lock(mutex_);
    return threads;
  }

  // Called with each error, warning and information code, on the
  // reporting thread.
  std::function<void(int32_t code)> onMessage;
  // Called with every code, debug ones too, on the reporting thread.
  std::function<void(int32_t code)> onAnyMessage;
  // Called with each progress report, on the reporting thread.
  std::function<void(zelk::ProgressKind kind, int32_t value)> onProgress;

 private:
  zelk::IManager* manager_;  // holds the sink, so no reference back
  std::mutex mutex_;
  tesmond::pages::IStatusTarget* target_ = nullptr;
  std::atomic<bool> writeAbort_{false};
  std::atomic<bool> preparationAbort_{false};
  std::atomic<int32_t> firstError_{0};
  // As the wizard's sink keeps it.
  tesmond::DiscDetectionNotes discDetection_;
  std::vector<int32_t> codes;
  std::set<std::thread::id> threads;
};

class FakeOptionsView final : public tesmond::pages::IWriteOptionsView {
 public:
  void Render(const tesmond::pages::WriteOptionsScreen& s) override { screen = s; }
  void ShowMessage(tesmond::pages::BoxIcon icon, const std::string& text) override {
    boxes.ShowMessage(icon, text);
  }
  bool AskYesNo(const std::string& text, bool defaultNo) override {
    return boxes.AskYesNo(text, defaultNo);
  }
  void ShowPleaseWait(const std::string&, const std::string&, bool) override {}
  void ClosePleaseWait() override {}

  tesmond::pages::WriteOptionsScreen screen;
  FakeBoxes boxes;
};

class FakeStatusView final : public tesmond::pages::IWriteStatusView {
 public:
  void SetTexts(const tesmond::pages::WriteStatusTexts& t) override { texts = t; }
  void AppendStatusLine(const std::string& line) override {
    lines.push_back(line);
    if (onLine)
      onLine();
  }
  void SetProgress(int32_t percent) override { progress.push_back(percent); }
  void SetBuffer(int32_t percent) override { buffer.push_back(percent); }
  void ShowMessage(tesmond::pages::BoxIcon icon, const std::string& text) override {
    boxes.ShowMessage(icon, text);
    if (whileBoxOpen)
      whileBoxOpen(text);
  }
  bool AskYesNo(const std::string& text, bool defaultNo) override {
    return boxes.AskYesNo(text, defaultNo);
  }
  void ShowInsertDisc(const std::string&, const std::string& message, const std::string&) override {
    insertMessages.push_back(message);
    insertOpen = true;
    if (onInsertDisc)
      onInsertDisc();
  }
  void SetInsertDiscState(const std::string& state) override {
    insertStates.push_back(state);
    if (onInsertState)
      onInsertState(state);
  }
  void CloseInsertDisc() override { insertOpen = false; }

  tesmond::pages::WriteStatusTexts texts;
  std::vector<std::string> lines;
  std::vector<int32_t> progress;
  std::vector<int32_t> buffer;
  FakeBoxes boxes;
  std::vector<std::string> insertMessages;
  std::vector<std::string> insertStates;
  bool insertOpen = false;
  std::function<void()> onInsertDisc;
  // After each state line of the insert-disc box, on the window thread.
  std::function<void(const std::string& state)> onInsertState;
  // After each line, on the window thread.
  std::function<void()> onLine;
  // While a message box is open (the box returns after it), on the window
  // thread: a modal box runs the window thread's work meanwhile.
  std::function<void(const std::string& text)> whileBoxOpen;
};

// True when `expected` appear in `texts` in this order (others between).
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& texts,
                                          const std::vector<std::string>& expected) {
  size_t next = 0;
  for (const std::string& text : texts) {
    if (next < expected.size() && text == expected[next])
      ++next;
  }
  if (next == expected.size())
    return ::testing::AssertionSuccess();
  std::string all;
  for (const std::string& text : texts)
    all += "  " + text + "\n";
  return ::testing::AssertionFailure() << "missing \"" << expected[next] << "\" in:\n" << all;
}

inline emu::Host*& CurrentHost() {
  static emu::Host* host = nullptr;
  return host;
}
inline uint32_t EmulatedSupportInfo() {
  return CurrentHost()->SupportInfo();
}
inline uint32_t EmulatedSend(void* srb) {
  return CurrentHost()->Send(srb);
}

inline std::string MakeFolder() {
  std::string pattern = ::testing::TempDir() + "wizardpagesXXXXXX";
  const char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

// CD audio of `seconds` whose 16-bit samples tell the file and the sample
// apart, as a WAV file in CD format.
inline std::string WriteCdWav(const std::string& path, double seconds, int tag) {
  tesmond::testkit::WavSpec spec;
  const size_t frames = static_cast<size_t>(seconds * 44100);
  std::vector<int16_t> samples(frames * 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(((i * 37 + static_cast<size_t>(tag) * 1000) % 20000) - 10000);
  spec.pcm = tesmond::testkit::Samples16(samples);
  tesmond::testkit::WriteFileBytes(path, tesmond::testkit::BuildWav(spec));
  return path;
}

// What each entry's chain delivers, made afresh from the playlist's files.
inline std::vector<std::vector<uint8_t>> ChainAudio(tesmond::CPluginRegistry& registry,
                                                    tesmond::CPlaylist& playlist) {
  tesmond::CPlaylist again(registry);
  std::vector<std::vector<uint8_t>> audio;
  for (int i = 0; i < playlist.GetCount(); ++i) {
    tesmond::PlaylistEntry entry;
    entry.path = playlist.GetEntry(i).path;
    again.Insert(entry, -1);
    zelk::Ref<zelk::IDataStream> stream = zelk::adopt(again.CreateTrackStream(i, nullptr, nullptr));
    EXPECT_TRUE(stream);
    audio.push_back(stream ? tesmond::testkit::ReadEngineStream(stream.get())
                           : std::vector<uint8_t>());
  }
  return audio;
}

// Track n (from 1) on the unit's disc and in its image holds `audio` block
// for block, its last block completed with zeros.
inline void ExpectTrackOn(emu::Unit& unit, const std::string& imageBase, int n,
                          const std::vector<uint8_t>& audio) {
  constexpr uint32_t kBlock = 2352;
  SCOPED_TRACE("track " + std::to_string(n));
  const emu::Track* track = unit.medium().track(n);
  ASSERT_NE(track, nullptr);
  const uint64_t blocks = (audio.size() + kBlock - 1) / kBlock;
  ASSERT_GE(track->length, static_cast<int32_t>(blocks));
  std::vector<uint8_t> expected = audio;
  expected.resize(blocks * kBlock, 0);
  std::ifstream bin(imageBase + ".bin", std::ios::binary);
  std::vector<uint8_t> stored(kBlock);
  for (uint64_t b = 0; b < blocks; ++b) {
    const auto at = expected.begin() + static_cast<ptrdiff_t>(b * kBlock);
    const std::vector<uint8_t> sent(at, at + kBlock);
    ASSERT_EQ(unit.ReadBlock(track->start + static_cast<int32_t>(b)), sent) << "block " << b;
    bin.seekg(static_cast<std::streamoff>(track->start + b + 150) * kBlock);
    bin.read(reinterpret_cast<char*>(stored.data()), kBlock);
    ASSERT_EQ(stored, sent) << "image block " << b;
  }
}

class WizardBench : public ::testing::Test {
 protected:
  WizardBench() {
    std::filesystem::create_directories(folder_ + "/settings");
    setenv("VELMORIA_CONFIG_DIR", (folder_ + "/settings").c_str(), 1);
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    clock_.SetSleepHook([this](uint32_t) { host_.Poll(); });
    // The options page measures the processor's clock against the timer.
    clock_.SetAutoAdvance(1);
    state.registry.LoadAll("/nonexistent");
  }
  ~WizardBench() override {
    StopPages();
    tesmond::SetManager(nullptr);
    state.disc.reset();
    state.recorder.reset();
    state.manager.reset();
    tesmond::pages::ReleaseStreams(state.playlist);
    if (manager)
      manager->SetEventSink(nullptr, nullptr);
    sink.reset();
    manager.reset();
    zelk::CleanupManager();
    zelk::UnloadAspiLibrary();
    CurrentHost() = nullptr;
    clock_.SetSleepHook({});
    std::filesystem::current_path(previousFolder_);
    unsetenv("VELMORIA_CONFIG_DIR");
    std::filesystem::remove_all(folder_);
  }

  void TearDown() override {
    if (unit_ != nullptr && !expectViolations_) {
      for (const emu::Violation& violation : unit_->violations())
        ADD_FAILURE() << std::hex << int{violation.opcode} << ": " << violation.what;
    }
  }

  // A unit on the emulated bus (the generic ATAPI recorder unless the
  // config says otherwise), the engine that will find it with the test's
  // sink, and the pages over the test's state.
  void Start(emu::UnitConfig config = emu::DefaultUnit(),
             std::initializer_list<const char*> faults = {}) {
    StartUnit(std::move(config), faults);
    zelk::CreateManager(zelk::kIdManager, manager.put_void());
    ASSERT_TRUE(manager);
    manager->ClearLastError(nullptr);
    sink = zelk::adopt(new TestSink(manager.get()));
    const uint8_t filters[zelk::kMessageKindCount] = {0, 0, 0, 0, 1};
    manager->SetEventSink(sink.get(), filters);
    tesmond::SetManager(manager.get());
    state.manager = manager;
    StartPages(state, settings, *sink);
  }
  void StartUnit(emu::UnitConfig config, std::initializer_list<const char*> faults = {}) {
    for (const char* text : faults) {
      std::string error;
      const auto rule = emu::ParseFaultRule(text, &error);
      ASSERT_TRUE(rule) << text << ": " << error;
      config.faults.push_back(*rule);
    }
    config.image = folder_ + "/disc";
    unit_ = &host_.AddUnit(config);
    CurrentHost() = &host_;
    zelk::InstallAspiEntryPoints({&EmulatedSupportInfo, &EmulatedSend, nullptr});
    zelk::GetAspiManager().Init(false);
  }
  void StartPages(tesmond::pages::IWizardState& pageState,
                  tesmond::pages::IWizardSettings& pageSettings,
                  tesmond::pages::IWriteControl& control) {
    pageState_ = &pageState;
    optionsPage = std::make_unique<tesmond::pages::WriteOptionsPresenter>(ui, optionsView, frame,
                                                                          pageState, pageSettings);
    statusPage = std::make_unique<tesmond::pages::WriteStatusPresenter>(
        ui, statusView, frame, pageState, pageSettings, control);
  }
  void StopPages() {
    statusPage.reset();
    optionsPage.reset();
  }
  // The state the pages work on.
  tesmond::pages::IWizardState* pageState_ = &state;

  // Adds a file to the playlist as the wizard's start does.
  void AddFile(const std::string& path) {
    tesmond::PlaylistEntry entry;
    entry.path = path;
    entry.title = tesmond::TitleOfPath(path);
    const int index = state.playlist.Insert(entry, -1);
    ASSERT_TRUE(state.playlist.Probe(index)) << path;
  }

  // The options page: the one recorder, chosen by hand as track-at-once at
  // 4x, simulating or not.
  void ChooseOptions(bool simulation) {
    optionsPage->OnSetActive();
    ASSERT_TRUE(ui.RunUntil([&] { return !optionsPage->IsEnumerating(); }));
    ASSERT_EQ(optionsView.screen.recorders.size(), 1u);
    optionsPage->OnAutoOptionsClicked(false);
    optionsPage->OnOptionChanged(tesmond::pages::WriteOption::kDao, false);
    optionsPage->OnOptionChanged(tesmond::pages::WriteOption::kSimulation, simulation);
    optionsPage->OnOptionChanged(tesmond::pages::WriteOption::kBufferData, false);
    const auto& speeds = optionsView.screen.speeds;
    for (size_t i = 0; i < speeds.size(); ++i) {
      if (speeds[i] == "4x")
        optionsPage->OnSpeedSelected(static_cast<int>(i));
    }
    ASSERT_TRUE(optionsPage->OnKillActive(true));
    ASSERT_EQ(pageState_->GetWriteSettings().dao, 0);
  }

  // The status page from becoming active until its run is over.
  void RunStatusPage() {
    statusPage->OnSetActive();
    ASSERT_TRUE(ui.RunUntil([&] {
      return statusPage->stage() == tesmond::pages::WriteStatusPresenter::Stage::kFinished;
    })) << "the write did not end";
  }

  std::vector<std::vector<uint8_t>> ExpectedAudio() {
    return ChainAudio(state.registry, state.playlist);
  }
  void ExpectTrack(int n, const std::vector<uint8_t>& audio) {
    ExpectTrackOn(*unit_, folder_ + "/disc", n, audio);
  }

  // Block writes (WRITE(10), alone or in runs) the unit was sent.
  int BlockWrites() {
    int n = 0;
    for (const std::string& line : unit_->log().lines()) {
      if (line.starts_with("2A"))
        ++n;
    }
    return n;
  }

  std::string folder_ = MakeFolder();
  std::filesystem::path previousFolder_;
  platform::FakeClock clock_;
  platform::ScopedClock scopedClock_{clock_};
  emu::Host host_{&clock_};
  emu::Unit* unit_ = nullptr;
  bool expectViolations_ = false;

  zelk::Ref<zelk::IManager> manager;
  zelk::Ref<TestSink> sink;
  FakeUiThread ui;
  FakeFrame frame;
  MemorySettings settings;
  FakeWizardState state;
  FakeOptionsView optionsView;
  FakeStatusView statusView;
  std::unique_ptr<tesmond::pages::WriteOptionsPresenter> optionsPage;
  std::unique_ptr<tesmond::pages::WriteStatusPresenter> statusPage;
};

}  // namespace pages_test
