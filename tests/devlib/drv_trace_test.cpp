/*
 * Follows trace text from DrvTrace and the report functions through the engine manager to an event
 * sink that records it. The sink copies each report into a list, and a test takes the list after a
 * step to see what that step caused. The manager that traces go to is global state set with
 * SetTraceManager. The fixture attaches the sink but leaves that call to the tests, and clears the
 * setting at the end.
 */
#include "engine/devlib/drv_trace.h"

#include <gtest/gtest.h>

#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/manager.h"
#include "zelk/object_impl.h"

namespace zelk {
namespace {

struct Seen {
  Operation op;
  Phase phase;
  int32_t code;
  std::string message;
  bool fromManager;  // no recorder: the manager's own source
};

// Keeps what each report says while the sender still holds the bag.
class TextSink final : public Object<IEventSink, kIdEventSink> {
 public:
  bool OnMessage(IRecorder* recorder, Operation op, Phase phase, int32_t code,
                 IValueBag* params) override {
    // Stays empty when there is no bag, no MESSAGE entry or an entry that is not a string; the
    // report is still recorded with its codes.
    std::string text;
    IObject* object = nullptr;
    Ref<IString> name = adopt(manager_->CreateString("MESSAGE"));
    if (params && params->GetObject(name.get(), &object)) {
      Ref<IObject> held = adopt(object);
      Ref<IString> message = held.query<IString>(kIdString);
      if (message)
        text = message->GetText();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back({op, phase, code, text, recorder == nullptr});
    return true;
  }
  bool OnProgress(IRecorder*, ProgressKind, int32_t) override { return true; }
  bool OnBuffer(IRecorder*, int32_t, int32_t) override { return true; }
  bool IsAborted(IRecorder*, ProgressKind) override { return false; }

  void SetManager(IManager* manager) { manager_ = manager; }
  std::vector<Seen> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(seen_, {});
  }

 private:
  // Not a counted reference, so the sink does not keep the manager alive. It must be set again for
  // a new manager before a report arrives, because OnMessage calls through it.
  IManager* manager_ = nullptr;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

// "<line>@<path>:\n"
bool IsLocationText(const std::string& text) {
  const size_t at = text.find('@');
  // The shortest accepted text has one path character: in "412@a:\n" the @ is at 3 and the size is
  // 7, which is 3 + 4.
  if (at == 0 || at == std::string::npos || !text.ends_with(":\n") || text.size() < at + 4)
    return false;
  for (size_t i = 0; i < at; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i])))
      return false;
  }
  return text.find('\n') == text.size() - 1;
}

class DrvTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateManager(kIdManager, manager_.put_void()));
    sink_ = adopt(new TextSink);
    sink_->SetManager(manager_.get());
    Filter({});
  }
  void TearDown() override {
    // The trace manager is cleared and the sink detached while the manager still exists;
    // CleanupManager runs after the fixture's reference is gone.
    SetTraceManager(nullptr);
    manager_->SetEventSink(nullptr, nullptr);
    sink_.reset();
    manager_.reset();
    CleanupManager();
  }
  // Kinds to filter, by MessageKind.
  void Filter(std::initializer_list<MessageKind> kinds) {
    // One byte per message kind; 1 keeps that kind from the sink.
    uint8_t filters[kMessageKindCount] = {};
    for (MessageKind kind : kinds)
      filters[static_cast<int>(kind)] = 1;
    manager_->SetEventSink(sink_.get(), filters);
    sink_->Take();
  }
  Ref<IMessageSource> ManagerSource() { return manager_.query<IMessageSource>(kIdMessageSource); }

  Ref<IManager> manager_;
  Ref<TextSink> sink_;
};

// The sink is attached with nothing filtered, so an empty list shows that the missing trace
// manager alone stops the text.
TEST_F(DrvTraceTest, TraceBeforeAnyDriverWasOpenedIsDropped) {
  SetTraceManager(nullptr);
  DrvTrace("Dev_ATAPIRecorder :: Fixation(c,c,%d,%d)", 0, 1);
  EXPECT_TRUE(sink_->Take().empty());
}

TEST_F(DrvTraceTest, TraceArrivesAsItsLocationThenItsText) {
  SetTraceManager(manager_.get());
  DrvTrace("Dev_ATAPIRecorder :: Fixation(c,c,%d,%d)", 0, 1);
  const std::vector<Seen> seen = sink_->Take();
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.op, Operation::Trace);
    EXPECT_EQ(s.phase, Phase::Trace);
    EXPECT_TRUE(s.fromManager);
  }
  EXPECT_EQ(seen[0].code, 59);
  EXPECT_TRUE(IsLocationText(seen[0].message)) << seen[0].message;
  EXPECT_EQ(seen[1].code, 67);
  // The trace adds the newline; the caller's format has none.
  EXPECT_EQ(seen[1].message, "Dev_ATAPIRecorder :: Fixation(c,c,0,1)\n");
}

TEST_F(DrvTraceTest, DeviceTextIsNeverAFormatAndLongTextIsCut) {
  SetTraceManager(manager_.get());
  // If this text were used as a format, %s and %n would reach for arguments that were not passed.
  DrvTraceText("PIONEER %s%n%d");
  std::vector<Seen> seen = sink_->Take();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].message, "PIONEER %s%n%d\n");

  DrvTrace("%s", std::string(5000, 'x').c_str());
  seen = sink_->Take();
  ASSERT_EQ(seen.size(), 2u);
  // The newline is added after the cut, so 1023 of the 5000 characters and the newline arrive,
  // 1024 in all.
  EXPECT_EQ(seen[1].message, std::string(1023, 'x') + "\n");
}

// A trace needs both debug kinds let through: filtering either one drops its location and its text
// together.
TEST_F(DrvTraceTest, FiltersDecideWhatReachesTheSink) {
  SetTraceManager(manager_.get());
  const Ref<IMessageSource> source = ManagerSource();

  // Frequent debug filtered: no trace, but the location of a failed entry.
  Filter({MessageKind::FrequentDebug});
  DrvTrace("Dev_ATAPIRecorder :: Flush");
  EXPECT_TRUE(sink_->Take().empty());
  PostLocationReport(source.get(), manager_.get(), 412, "engine/drivers/drv_cwtools");
  std::vector<Seen> seen = sink_->Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].code, 59);
  EXPECT_EQ(seen[0].message, "412@engine/drivers/drv_cwtools:\n");

  // Debug filtered: neither half of a trace, and no report either.
  Filter({MessageKind::Debug});
  DrvTrace("Dev_ATAPIRecorder :: Flush");
  PostDebugReport(source.get(), manager_.get(), "sense text");
  EXPECT_TRUE(sink_->Take().empty());

  Filter({});
  PostDebugReport(source.get(), manager_.get(), "00 01 02");
  seen = sink_->Take();
  ASSERT_EQ(seen.size(), 1u);
  // Unlike a trace, a debug report arrives without an added newline.
  EXPECT_EQ(seen[0].message, "00 01 02");
  PostDebugReport(nullptr, manager_.get(), "nowhere");
  EXPECT_TRUE(sink_->Take().empty());
}

// The trace manager is still set when the manager ends, so DrvTrace must cope with one that is
// gone. The new manager then has to be given to the sink and to the trace again.
TEST_F(DrvTraceTest, TraceAfterTheManagerEndedGoesNowhere) {
  SetTraceManager(manager_.get());
  manager_->SetEventSink(nullptr, nullptr);
  manager_.reset();
  CleanupManager();
  DrvTrace("Dev_ATAPIRecorder :: Fixation(c,c,%d,%d)", 0, 1);

  ASSERT_TRUE(CreateManager(kIdManager, manager_.put_void()));
  sink_->SetManager(manager_.get());
  Filter({});
  SetTraceManager(manager_.get());
  DrvTrace("after");
  const std::vector<Seen> seen = sink_->Take();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].message, "after\n");
}

}  // namespace
}  // namespace zelk
