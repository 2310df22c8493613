/*
 * Sends reports, progress and abort questions through one manager, seen as IManager,
 * IMessageSource and IMessageHub, and checks what the installed event sink receives. A negative
 * code is also kept as the last error of its recorder, together with a reference to its parameter
 * bag, until a newer error, a Done report or ClearLastError replaces or drops it. Kind filters act
 * before both, so a filtered report leaves no trace. Many checks count references by calling
 * AddRef, which returns the new count, and undoing it with Release.
 */
#include "engine/messages/message_hub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "engine/core/manager.h"
#include "engine/core/string_object.h"
#include "engine/core/value_bag.h"
#include "engine/messages/debug_sink.h"
#include "engine/messages/report.h"
#include "tests/engine/core/core_fakes.h"

// C linkage carries no parameter types, so a declaration that differs from the definition would
// still link. Keep the two in step by hand.
extern "C" bool ZELK_CreateManager(int32_t id, void** out);
extern "C" void ZELK_Cleanup();

namespace zelk {
namespace {

using testing::FakeRecorder;
using testing::FlagSource;
using testing::RecordingSink;

// Routing through the manager's three faces, with a recording sink installed
// unless a test says otherwise.
class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleaning up before creating keeps a manager left by an earlier test from being carried into
    // this one.
    ZELK_Cleanup();
    ASSERT_TRUE(ZELK_CreateManager(kIdManager, manager_.put_void()));
    source_ = manager_.query<IMessageSource>(kIdMessageSource);
    hub_ = manager_.query<IMessageHub>(kIdMessageHub);
    manager_->SetEventSink(sink_.get(), nullptr);
  }
  void TearDown() override {
    // All three references lead to the same manager. They are dropped here because the fixture's
    // members are destroyed only after TearDown, which would be after the cleanup.
    source_.reset();
    hub_.reset();
    manager_.reset();
    ZELK_Cleanup();
  }

  // The value serves only to tell bags apart; the tests compare the bags by address.
  Ref<IValueBag> Bag(int32_t value) {
    Ref<IValueBag> bag = MakeValueBag();
    AddReportParam(bag.get(), "X", value);
    return bag;
  }

  Ref<IManager> manager_;
  Ref<IMessageSource> source_;
  Ref<IMessageHub> hub_;
  // The new sink starts with one reference, which adopt takes over. SetEventSink adds the
  // manager's own, so the sink has two owners once SetUp is done.
  Ref<RecordingSink> sink_ = adopt(new RecordingSink);
};

TEST_F(HubTest, ReportReachesSinkWithTheSendersRecorderFace) {
  FakeRecorder recorder;
  Ref<IValueBag> bag = Bag(1);
  // The hub face is told who sends and finds the sender's recorder face itself. The source face in
  // the next call has no sender argument, so its report arrives with a null recorder.
  hub_->ReportMessage(&recorder, Operation::Write, Phase::Begin, 37, bag.get());
  source_->ReportMessage(Operation::Trace, Phase::Trace, 59, nullptr);
  ASSERT_EQ(sink_->messages.size(), 2u);
  const testing::SeenMessage& m = sink_->messages[0];
  EXPECT_EQ(m.recorder, recorder.AsRecorder());
  EXPECT_EQ(m.op, Operation::Write);
  EXPECT_EQ(m.phase, Phase::Begin);
  EXPECT_EQ(m.code, 37);
  EXPECT_EQ(m.params, bag.get());
  EXPECT_EQ(sink_->messages[1].recorder, nullptr);
  // The recorder is a local variable, so references taken while looking up its recorder face must
  // all be given back before it goes out of scope.
  EXPECT_EQ(recorder.refs, 1);

  // A sender that is no recorder reports under the null recorder.
  Ref<IString> not_a_recorder = MakeString("x");
  hub_->ReportMessage(not_a_recorder.get(), Operation::Stream, Phase::Failed, -23, nullptr);
  EXPECT_EQ(sink_->messages.back().recorder, nullptr);
  EXPECT_EQ(manager_->GetLastErrorCode(nullptr), -23);
}

TEST_F(HubTest, ProgressBufferAndAbortQuestions) {
  FakeRecorder recorder;
  hub_->ReportProgress(&recorder, ProgressKind::Writing, 40);
  source_->ReportProgress(ProgressKind::Caching, 7);
  hub_->ReportBuffer(nullptr, 0, 90);
  source_->ReportBuffer(0, 91);
  // Reports from both faces land in the same lists, in the order of the calls.
  EXPECT_EQ(sink_->progress, (std::vector<int32_t>{40, 7}));
  EXPECT_EQ(sink_->buffer, (std::vector<int32_t>{90, 91}));

  EXPECT_FALSE(hub_->QueryAbort(&recorder, ProgressKind::Writing));
  sink_->abort = true;
  EXPECT_TRUE(source_->QueryAbort(ProgressKind::Caching));
  EXPECT_EQ(sink_->abort_askers, (std::vector<IRecorder*>{recorder.AsRecorder(), nullptr}));
  EXPECT_EQ(recorder.refs, 1);

  manager_->SetEventSink(nullptr, nullptr);
  // The old sink still has abort set to true, so a false answer shows that it is no longer asked.
  // Without a sink the work simply goes on.
  EXPECT_FALSE(source_->QueryAbort(ProgressKind::Writing));
}

TEST_F(HubTest, LastErrorPerRecorder) {
  FakeRecorder a;
  FakeRecorder b;
  EXPECT_EQ(manager_->GetLastErrorCode(a.AsRecorder()), 0);
  EXPECT_EQ(manager_->GetLastErrorParams(a.AsRecorder()), nullptr);

  Ref<IValueBag> first = Bag(1);
  Ref<IValueBag> second = Bag(2);
  // For recorder a the second failure replaces the first, and the progress report after it leaves
  // the kept error alone. Recorder b has an entry of its own, and the null recorder's stays at 0.
  hub_->ReportMessage(&a, Operation::Write, Phase::Failed, -43, first.get());
  hub_->ReportMessage(&a, Operation::Write, Phase::Failed, -25, second.get());
  hub_->ReportMessage(&a, Operation::Write, Phase::Progress, 37, first.get());  // not an error
  hub_->ReportMessage(&b, Operation::Write, Phase::Failed, -48, nullptr);
  EXPECT_EQ(manager_->GetLastErrorCode(a.AsRecorder()), -25);
  EXPECT_EQ(manager_->GetLastErrorCode(b.AsRecorder()), -48);
  EXPECT_EQ(manager_->GetLastErrorCode(nullptr), 0);
  {
    // GetLastErrorParams hands out a reference that the caller must release. The inner block ends
    // that reference before the counts below are taken.
    Ref<IValueBag> kept = adopt(manager_->GetLastErrorParams(a.AsRecorder()));
    EXPECT_EQ(kept.get(), second.get());
  }
  // Only the hub holds the first bag no longer; the second is ours and the hub's.
  EXPECT_EQ(first->AddRef(), 2);
  first->Release();
  // Three owners: the variable second, the hub, and the AddRef made by this very check. The first
  // bag only reaches 2, because the hub let go of it when the newer error came in.
  EXPECT_EQ(second->AddRef(), 3);
  second->Release();

  // A Done report with code 0 clears the recorder's last error and gives up the kept bag, so the
  // count of second falls from 3 to 2.
  hub_->ReportMessage(&a, Operation::Write, Phase::Done, 0, nullptr);
  EXPECT_EQ(manager_->GetLastErrorCode(a.AsRecorder()), 0);
  EXPECT_EQ(manager_->GetLastErrorParams(a.AsRecorder()), nullptr);
  EXPECT_EQ(second->AddRef(), 2);
  second->Release();

  hub_->ReportMessage(&a, Operation::Write, Phase::Failed, -19, second.get());
  // The call returns the code it removes, so calling it again yields 0.
  EXPECT_EQ(manager_->ClearLastError(a.AsRecorder()), -19);
  EXPECT_EQ(manager_->GetLastErrorCode(a.AsRecorder()), 0);
  EXPECT_EQ(manager_->GetLastErrorParams(a.AsRecorder()), nullptr);
  EXPECT_EQ(manager_->ClearLastError(a.AsRecorder()), 0);
}

TEST_F(HubTest, WithoutSinkReportsStillKeepTheLastError) {
  manager_->SetEventSink(nullptr, nullptr);
  EXPECT_EQ(manager_->GetEventSink(), nullptr);
  Ref<IValueBag> bag = Bag(3);
  hub_->ReportMessage(nullptr, Operation::Write, Phase::Failed, -43, bag.get());
  EXPECT_EQ(manager_->GetLastErrorCode(nullptr), -43);
  EXPECT_TRUE(sink_->messages.empty());
  // Without the debug sink the client's references are the last ones; the
  // manager's teardown lets go of the kept bag.
  source_.reset();
  hub_.reset();
  manager_.reset();
  EXPECT_FALSE(CurrentManager());
  // One reference is the variable's and one is this check's, so the manager's has gone with it.
  EXPECT_EQ(bag->AddRef(), 2);
  bag->Release();
}

TEST_F(HubTest, FiltersReachManagerAndEverySource) {
  // One source is registered before the filters are set and one after: the first must be told of
  // the change, the second must receive the current state on joining.
  Ref<FlagSource> before = adopt(new FlagSource);
  Ref<FlagSource> after = adopt(new FlagSource);
  hub_->AddMessageSource(before.get());
  // Indexed by message kind; the last of the five entries switches off FrequentDebug.
  const uint8_t filters[kMessageKindCount] = {0, 0, 0, 0, 1};
  EXPECT_TRUE(manager_->SetEventSink(sink_.get(), filters));
  hub_->AddMessageSource(after.get());
  // Registered twice on purpose: the single removal further down must be enough to stop its
  // updates.
  hub_->AddMessageSource(after.get());
  for (FlagSource* s : {before.get(), after.get()})
    for (int k = 0; k < kMessageKindCount; ++k)
      EXPECT_EQ(s->flags[k].load(), k == 4);

  // Codes 33 to 36 and 67 are FrequentDebug and get dropped, which leaves 0, 37, -1 and 42 for the
  // sink.
  for (int32_t code : {33, 34, 35, 36, 67, 0, 37, -1, 42}) {
    EXPECT_EQ(source_->IsMessageFiltered(code),
              manager_->GetMessageKind(code) == MessageKind::FrequentDebug);
    source_->ReportMessage(Operation::Trace, Phase::Trace, code, nullptr);
  }
  EXPECT_EQ(sink_->Codes(), (std::vector<int32_t>{0, 37, -1, 42}));

  source_->SetKindFiltered(MessageKind::Error, true);
  EXPECT_TRUE(source_->IsKindFiltered(MessageKind::Error));
  EXPECT_TRUE(before->flags[0] && after->flags[0]);
  // The last error is still the -1 from the loop above. That one was sent with Phase::Trace, so it
  // is the negative code that makes an error, not the phase.
  source_->ReportMessage(Operation::Write, Phase::Failed, -43, nullptr);
  // Dropped at the source: it reaches neither the sink nor the last error.
  EXPECT_EQ(manager_->GetLastErrorCode(nullptr), -1);

  // A removed source keeps the flags it had: after still filters errors although the manager has
  // just stopped doing so.
  hub_->RemoveMessageSource(after.get());
  source_->SetKindFiltered(MessageKind::Error, false);
  EXPECT_FALSE(before->flags[0]);
  EXPECT_TRUE(after->flags[0]);

  // Kinds outside the five, and the manager's own face, change nothing.
  source_->SetKindFiltered(static_cast<MessageKind>(7), true);
  EXPECT_FALSE(source_->IsKindFiltered(static_cast<MessageKind>(7)));
  hub_->AddMessageSource(source_.get());
  hub_->AddMessageSource(nullptr);
  hub_->RemoveMessageSource(before.get());
}

TEST_F(HubTest, SinkReplacementKeepsReferencesRight) {
  Ref<IEventSink> got = adopt(manager_->GetEventSink());
  EXPECT_EQ(got.get(), sink_.get());
  got.reset();

  // Installed again while the hub holds the only reference: it must survive.
  IEventSink* raw = sink_.get();
  // detach gives up the pointer without releasing it, so the explicit Release is needed to leave
  // the hub as the only owner.
  sink_.detach()->Release();
  // The new reference has to be taken before the old one is released. The other way round the
  // count would reach zero and the sink would be destroyed while being installed.
  manager_->SetEventSink(raw, nullptr);
  EXPECT_EQ(raw->AddRef(), 2);
  // The reference added by the check above is not undone but becomes the fixture's own again.
  sink_ = adopt(static_cast<RecordingSink*>(raw));

  Ref<RecordingSink> other = adopt(new RecordingSink);
  manager_->SetEventSink(other.get(), nullptr);
  // Replacing the sink released the hub's reference, leaving the fixture's and this check's. The
  // new sink has the hub's on top, hence 3.
  EXPECT_EQ(sink_->AddRef(), 2);
  sink_->Release();
  EXPECT_EQ(other->AddRef(), 3);
  other->Release();
}

// A sink that replaces itself from inside a report: the hub must not hold its
// lock while the sink runs.
class SelfRemovingSink final : public Object<IEventSink, kIdEventSink> {
 public:
  explicit SelfRemovingSink(IManager* m) : manager_(m) {}
  bool OnMessage(IRecorder*, Operation, Phase, int32_t, IValueBag*) override {
    manager_->SetEventSink(nullptr, nullptr);
    // By now the manager has dropped its reference to this sink, so the write relies on another
    // owner; in the test that is the local Ref.
    ++calls;
    return true;
  }
  bool OnProgress(IRecorder*, ProgressKind, int32_t) override { return true; }
  bool OnBuffer(IRecorder*, int32_t, int32_t) override { return true; }
  bool IsAborted(IRecorder*, ProgressKind) override { return false; }
  int calls = 0;

 private:
  // A plain pointer, since a counted one would form a cycle with the manager's reference to its
  // sink. The manager must outlive the sink's use of it.
  IManager* manager_;
};

TEST_F(HubTest, SinkMayCallBackIntoTheManager) {
  Ref<SelfRemovingSink> sink = adopt(new SelfRemovingSink(manager_.get()));
  manager_->SetEventSink(sink.get(), nullptr);
  // If the lock were held during the callback, SetEventSink could block for good; the watchdog
  // limits the wait to ten seconds. The second report finds no sink, so calls stays at 1.
  testing::RunWithWatchdog(std::chrono::seconds(10), [&] {
    source_->ReportMessage(Operation::Trace, Phase::Trace, 0, nullptr);
    source_->ReportMessage(Operation::Trace, Phase::Trace, 0, nullptr);
  });
  EXPECT_EQ(sink->calls, 1);
  EXPECT_EQ(sink->AddRef(), 2);
  sink->Release();
}

TEST_F(HubTest, ReportHelperStoresBothFormsAndSkipsFilteredCodes) {
  Report(source_.get(), Operation::CanBeWritten, Phase::Failed, -39, {{"TRACK", 4}});
  Report(source_.get(), Operation::Write, Phase::Begin, 37);
  ASSERT_EQ(sink_->messages.size(), 2u);
  IValueBag* bag = sink_->messages[0].params;
  EXPECT_EQ(sink_->messages[1].params, nullptr);
  // Kept as the last error, so still alive here.
  ASSERT_EQ(bag, Ref<IValueBag>::adopt(manager_->GetLastErrorParams(nullptr)).get());
  ASSERT_EQ(bag->GetCount(), 2);
  // One parameter makes two entries: the %_TRACK% form is what the text filling looks for, the
  // bare name is for callers that read the number with GetInt.
  EXPECT_STREQ(bag->GetName(0)->GetText(), "%_TRACK%");
  EXPECT_STREQ(bag->GetName(1)->GetText(), "TRACK");
  EXPECT_EQ(bag->GetType(0), kValueInt);
  EXPECT_EQ(bag->GetType(1), kValueInt);
  int32_t v = 0;
  EXPECT_TRUE(bag->GetInt(MakeString("TRACK").get(), &v));
  EXPECT_EQ(v, 4);
  EXPECT_STREQ(adopt(manager_->FormatMessageText(-39, bag))->GetText(),
               "CanCDBeWritten: Datastream of Track 4: Skip failed");

  // Codes 5 and 59 are of kind Debug and are dropped, and a null source is ignored. Code 67 is
  // FrequentDebug, which has its own switch, so it still arrives.
  source_->SetKindFiltered(MessageKind::Debug, true);
  Report(source_.get(), Operation::Trace, Phase::Trace, 5, {{"SESSIONS", 1}});
  ReportText(source_.get(), Operation::Trace, Phase::Trace, 59, "dropped");
  Report(nullptr, Operation::Trace, Phase::Trace, 5, {{"SESSIONS", 1}});
  ReportText(source_.get(), Operation::Trace, Phase::Trace, 67, "Dev_X :: Y");
  ASSERT_EQ(sink_->Codes(), (std::vector<int32_t>{-39, 37, 67}));
}

TEST_F(HubTest, DebugSinkWritesOnlyWhenAskedTo) {
  manager_->SetEventSink(nullptr, nullptr);
  Ref<IEventSink> debug = adopt<IEventSink>(new DebugEventSink(manager_.get()));
  manager_->SetEventSink(debug.get(), nullptr);
  Ref<IValueBag> bag = MakeValueBag();
  // The template of -24 has no place for LASTERROR. The sink prints it as a second line with the
  // system's text for error number 2.
  AddReportParam(bag.get(), "LASTERROR", 2);
  AddReportParam(bag.get(), "BLOCKS", 40);

  // The same sink object is silent here and writes after setenv below, so the variable must be
  // looked up again after construction and not remembered from the first message.
  unsetenv("ZELK_DEBUG_OUTPUT");
  ::testing::internal::CaptureStderr();
  source_->ReportMessage(Operation::Write, Phase::Failed, -24, bag.get());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  setenv("ZELK_DEBUG_OUTPUT", "1", 1);
  ::testing::internal::CaptureStderr();
  source_->ReportMessage(Operation::Write, Phase::Failed, -24, bag.get());
  source_->ReportMessage(Operation::Write, Phase::Done, 38, nullptr);
  const std::string out = ::testing::internal::GetCapturedStderr();
  unsetenv("ZELK_DEBUG_OUTPUT");
  EXPECT_EQ(out,
            "Buffer has to hold at least 40 blocks\nLastError:No such file or directory\n"
            "CD recording completed\n");

  EXPECT_FALSE(debug->IsAborted(nullptr, ProgressKind::Writing));
  EXPECT_FALSE(source_->QueryAbort(ProgressKind::Writing));
}

}  // namespace
}  // namespace zelk
