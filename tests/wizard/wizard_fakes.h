// Stand-ins for what the wizard reaches outside itself: the user's dialogs,
// the desktop's shell and the frame with its pages. Each records what it was
// asked and answers as the test sets it up.
#pragma once

#include <algorithm>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wizard/core/frame_runner.h"
#include "wizard/core/shell.h"
#include "wizard/core/tesmond_app.h"
#include "wizard/core/user_dialogs.h"

namespace tesmond::testkit {

class FakeDialogs final : public IUserDialogs {
 public:
  struct Shown {
    std::string caption;
    std::string text;
    MessageIcon icon;
    // Please-wait boxes still open when this one showed.
    size_t waitsOpen = 0;
  };
  struct Wait {
    std::string text;
    uint32_t delayMs;
    bool cancellable;
    bool closed = false;
  };

  void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override {
    std::lock_guard lock(mutex_);
    const auto open =
        std::count_if(waits.begin(), waits.end(), [](const Wait& w) { return !w.closed; });
    messages.push_back({caption, text, icon, static_cast<size_t>(open)});
  }
  bool AskYesNo(const std::string& caption, const std::string& text, bool noIsDefault) override {
    std::lock_guard lock(mutex_);
    questions.push_back({caption, text, noIsDefault});
    if (answers.empty())
      return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  std::unique_ptr<IPleaseWait> OpenPleaseWait(const std::string& text, uint32_t delayMs,
                                              bool cancellable) override {
    std::lock_guard lock(mutex_);
    waits.push_back({text, delayMs, cancellable});
    return std::make_unique<Box>(*this, waits.size() - 1);
  }

  // Runs on the caller's thread while a box's work runs on its worker, as
  // the window thread's events would.
  std::function<void()> whileWorking;

  // Answers of the next questions, in order; No once they run out.
  std::deque<bool> answers;
  // A box with this text reports Cancel from its n-th question on (1 = the first).
  std::string cancelText;
  int cancelAfter = 0;

  struct Question {
    std::string caption;
    std::string text;
    bool noIsDefault;
  };

  std::vector<Shown> messages;
  std::vector<Question> questions;
  std::vector<Wait> waits;

 private:
  class Box final : public IPleaseWait {
   public:
    Box(FakeDialogs& owner, size_t index) : owner_(owner), index_(index) {}
    ~Box() override {
      std::lock_guard lock(owner_.mutex_);
      owner_.waits[index_].closed = true;
    }
    bool IsCancelled() override {
      std::lock_guard lock(owner_.mutex_);
      return owner_.waits[index_].text == owner_.cancelText && ++asked_ >= owner_.cancelAfter &&
             owner_.cancelAfter > 0;
    }
    void RunOnWorker(const std::function<void()>& work) override {
      std::thread worker(work);
      if (owner_.whileWorking)
        owner_.whileWorking();
      worker.join();
    }

   private:
    FakeDialogs& owner_;
    size_t index_;
    int asked_ = 0;
  };

  std::mutex mutex_;
};

class FakeShell final : public IShell {
 public:
  bool OpenUrl(std::string_view url, std::string* error) override {
    urls.emplace_back(url);
    if (!IsWebAddress(url)) {
      *error = "refused";
      return false;
    }
    return succeed;
  }
  bool OpenFile(const std::string& path, std::string* error) override {
    files.push_back(path);
    if (!succeed)
      *error = "no browser";
    return succeed;
  }

  bool succeed = true;
  std::vector<std::string> urls;
  std::vector<std::string> files;
};

// Runs `during` on the application while the frame would be shown, and
// returns `result` as the frame's dialog result.
class FakeFrame final : public IFrameRunner {
 public:
  int RunFrame(CTesmondApp& app, const FrameStart& start) override {
    ++runs;
    lastStart = start;
    if (during)
      during(app);
    return result;
  }

  int result = kFrameResultExit;
  std::function<void(CTesmondApp&)> during;
  int runs = 0;
  FrameStart lastStart;
};

}  // namespace tesmond::testkit
