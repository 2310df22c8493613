/*
 * Connects page logic to in-memory fakes whose public fields serve as both inputs and results.
 * Work for the window thread waits in FakeUiThread, in a task queue and a timer list guarded by
 * one mutex, until a test calls RunPending or RunUntil. The other fakes take no lock. FakeFrame
 * and MemorySettings keep the latest value per key, while FakeBoxes and the report list keep a
 * history in call order.
 */
#pragma once

// What the page logic tests stand on: the test's own thread plays the window
// thread (posted work and timers run only when the test lets them, timers on
// the fake clock), a frame and message boxes that remember what they were
// told and answer every question as the test says, settings in memory, and
// the wizard's shared state.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "wizard/audio/plugin_registry.h"
#include "wizard/pages/frame_control.h"
#include "wizard/pages/message_boxes.h"
#include "wizard/pages/ui_queue.h"
#include "wizard/pages/wizard_settings.h"
#include "wizard/pages/wizard_state.h"

namespace pages_test {

// Takes the constructing thread as the window thread, so it has to be built on the thread that
// later runs the tasks.
class FakeUiThread final : public tesmond::pages::IUiQueue {
 public:
  void Post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      // Counts Post calls; timers added with PostAfter are not included.
      ++posted_;
    }
    changed_.notify_all();
  }
  // How many tasks were ever posted, from any thread.
  size_t Posted() {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  void PostAfter(uint32_t ms, std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      // Stores an absolute deadline: 250 ms asked for at clock time 1000 is due at 1250, and runs
      // in the first pass that sees the clock there or beyond.
      timers_.push_back({platform::NowMs() + ms, std::move(task)});
    }
    changed_.notify_all();
  }

  // Runs what is due, in order, until nothing more is; on the test thread.
  int RunPending() {
    EXPECT_EQ(std::this_thread::get_id(), id_);
    int ran = 0;
    for (;;) {
      // The task is moved out under the lock but run after it is released, because a task may post
      // more work and the mutex is not recursive.
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        // Posted tasks go ahead of timers, which are looked at once the queue is empty. Among due
        // timers the one added first runs first, whatever their deadlines.
        if (!tasks_.empty()) {
          task = std::move(tasks_.front());
          tasks_.pop_front();
        } else {
          // Read afresh in each pass, so a task that advances the clock can make a timer due
          // within the same RunPending call.
          const uint64_t now = platform::NowMs();
          for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->due <= now) {
              task = std::move(it->task);
              timers_.erase(it);
              break;
            }
          }
        }
      }
      if (!task)
        return ran;
      task();
      ++ran;
    }
  }

  // Runs posted work until done() holds; false after `limit` of real time.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    // The limit uses the steady clock, so the wait ends even if the fake clock stands still.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      RunPending();
      // Tested before the deadline, so a condition met in the last pass still counts as success.
      if (done())
        return true;
      if (std::chrono::steady_clock::now() > end)
        return false;
      std::unique_lock lock(mutex_);
      // Wakes early for posted tasks; a timer that has come due is picked up by the next pass,
      // after about a millisecond.
      changed_.wait_for(lock, std::chrono::milliseconds(1), [&] { return !tasks_.empty(); });
    }
  }

  std::thread::id id() const { return id_; }
  bool IsWindowThread() const { return std::this_thread::get_id() == id_; }

 private:
  struct Timer {
    uint64_t due;
    std::function<void()> task;
  };
  const std::thread::id id_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  std::vector<Timer> timers_;
  size_t posted_ = 0;
};

class FakeFrame final : public tesmond::pages::IFrameControl {
 public:
  void SetHelpTopic(const std::string& topic) override { help = topic; }
  void ShowButtons(int mask) override { visible = mask; }
  void EnableButton(int which, bool enable) override { enabled[which] = enable; }
  void SetButtonText(int which, const std::string& text) override { texts[which] = text; }
  // Leaves the Help text alone.
  void ResetButtonTexts() override {
    texts[tesmond::pages::kButtonBack] = "< &Back";
    texts[tesmond::pages::kButtonExit] = "&Exit";
    texts[tesmond::pages::kButtonNext] = "&Next >";
  }
  void SetOverride(int bit, bool on) override { overrides[bit] = on; }
  void SetWriting(bool on) override {
    writing = on;
    if (on)
      ++writingPhases;
  }

  std::string help;
  int visible = 0;
  std::map<int, bool> enabled;
  std::map<int, std::string> texts;
  std::map<int, bool> overrides;
  bool writing = false;
  int writingPhases = 0;
};

// Boxes as shown, and the answers a test gives.
struct Box {
  enum Kind { kMessage, kQuestion } kind;
  tesmond::pages::BoxIcon icon;
  std::string text;
  bool defaultNo;
};

class FakeBoxes {
 public:
  void ShowMessage(tesmond::pages::BoxIcon icon, const std::string& text) {
    boxes.push_back({Box::kMessage, icon, text, false});
  }
  bool AskYesNo(const std::string& text, bool defaultNo) {
    boxes.push_back({Box::kQuestion, tesmond::pages::BoxIcon::kNone, text, defaultNo});
    // The box is recorded first, so an answer function can already see it in boxes. Without an
    // answer function the reply is No.
    return answer ? answer(text) : false;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Box& b : boxes)
      texts.push_back(b.text);
    return texts;
  }

  std::vector<Box> boxes;
  std::function<bool(const std::string& question)> answer;
};

class MemorySettings final : public tesmond::pages::IWizardSettings {
 public:
  int32_t GetInt(const char* section, const char* name, int32_t fallback) override {
    // A test that presets or reads values directly must build the same key, section and name
    // joined by one backslash.
    auto it = values.find(std::string(section) + "\\" + name);
    return it == values.end() ? fallback : it->second;
  }
  void SetInt(const char* section, const char* name, int32_t value) override {
    values[std::string(section) + "\\" + name] = value;
  }
  std::map<std::string, int32_t> values;
};

class FakeWizardState final : public tesmond::pages::IWizardState {
 public:
  std::string GetAppName() override { return "Velmoria"; }
  zelk::Ref<zelk::IManager> GetManager() override { return manager; }
  // Hands out the member itself, so a page's changes to the playlist stay visible to the test.
  tesmond::CPlaylist& GetPlaylist() override { return playlist; }
  zelk::Ref<zelk::IRecorder> GetRecorder() override { return recorder; }
  void SetRecorder(zelk::IRecorder* r) override { recorder = zelk::share(r); }
  zelk::Ref<zelk::ICD> GetDisc() override { return disc; }
  void SetDisc(zelk::ICD* d) override { disc = zelk::share(d); }
  zelk::WriteSettings& GetWriteSettings() override { return settings; }
  bool GetBufferData() override { return bufferData; }
  void SetBufferData(bool on) override { bufferData = on; }
  void SendReport(bool ask, const std::string& thoughts) override {
    reports.push_back({ask, thoughts});
  }

  struct Report {
    bool ask;
    std::string thoughts;
  };
  zelk::Ref<zelk::IManager> manager;
  tesmond::CPluginRegistry registry;
  // Built from registry, which therefore has to be declared before it.
  tesmond::CPlaylist playlist{registry};
  zelk::Ref<zelk::IRecorder> recorder;
  zelk::Ref<zelk::ICD> disc;
  zelk::WriteSettings settings{};
  bool bufferData = false;
  std::vector<Report> reports;
};

}  // namespace pages_test
