// A status page stand-in for the event sink's posts, and a fixture that
// puts the sink between the engine's real hub and such a page, on a fake
// clock whose time also stamps the log.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/messages/report.h"
#include "engine_session.h"
#include "platform/clock.h"
#include "wizard/core/engine_event_sink.h"

namespace tesmond::testkit {

class RecordingWindow final : public ISinkWindow {
 public:
  struct Post {
    uint32_t message;
    std::string text;  // for texts
    int32_t value;     // for values
    bool operator==(const Post&) const = default;
  };

  void PostText(uint32_t message, zelk::Ref<zelk::IString> text) override {
    std::lock_guard lock(mutex_);
    if (closed_)
      ++lateCalls_;
    posts_.push_back({message, text ? text->GetText() : "<null>", 0});
  }
  void PostValue(uint32_t message, int32_t value) override {
    std::lock_guard lock(mutex_);
    if (closed_)
      ++lateCalls_;
    posts_.push_back({message, "", value});
  }
  // From now on any call is a fault: the window has gone.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    closed_ = false;
  }
  std::vector<Post> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(posts_, {});
  }
  int lateCalls() {
    std::lock_guard lock(mutex_);
    return lateCalls_;
  }

 private:
  std::mutex mutex_;
  std::vector<Post> posts_;
  bool closed_ = false;
  int lateCalls_ = 0;
};

// The manager's own message source reports through its hub to the sink.
class SinkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_.manager());
    sink_ = CEngineEventSink::Create(engine_.manager(),
                                     [this] { return "T" + std::to_string(clock_.NowMs()); });
    const uint8_t filters[5] = {0, 0, 0, 0, 0};
    engine_.manager()->SetEventSink(sink_.get(), filters);
    source_ = zelk::share(engine_.manager()).query<zelk::IMessageSource>(zelk::kIdMessageSource);
  }
  void TearDown() override { engine_.manager()->SetEventSink(nullptr, nullptr); }

  void Report(int32_t code, std::initializer_list<zelk::ReportParam> params = {}) {
    zelk::Report(source_.get(), zelk::Operation::Write, zelk::Phase::Progress, code, params);
  }
  void ReportText(int32_t code, std::string_view text) {
    zelk::ReportText(source_.get(), zelk::Operation::Trace, zelk::Phase::Trace, code, text);
  }
  void SetAllWindows(ISinkWindow* window) {
    sink_->SetLogWindow(window);
    sink_->SetDebugWindow(window);
    sink_->SetProgressWindow(window);
    sink_->SetBufferWindow(window);
  }

  platform::FakeClock clock_{100000};
  platform::ScopedClock scoped_{clock_};
  EngineSession engine_;
  zelk::Ref<CEngineEventSink> sink_;
  zelk::Ref<zelk::IMessageSource> source_;
};

}  // namespace tesmond::testkit
