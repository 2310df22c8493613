#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/value_bag.h"
#include "engine/messages/report.h"
#include "tests/engine/core/core_fakes.h"

extern "C" bool ZELK_CreateManager(int32_t id, void** out);
extern "C" void ZELK_Cleanup();

namespace zelk {
namespace {

using testing::FakeRecorder;
using testing::FlagSource;
using testing::RecordingSink;

// Reporting threads (the caller's and the fill thread's) and a client that
// swaps sinks and filters while they run. Every other sink is held by the hub
// alone, so a report that used a sink without its own reference would touch
// freed memory once the sink is replaced.
TEST(HubThreads, ReportsWhileSinksAndFiltersChange) {
  constexpr int kReporters = 4;
  constexpr int kRounds = 2000;
  ZELK_Cleanup();
  Ref<IManager> manager;
  ASSERT_TRUE(ZELK_CreateManager(kIdManager, manager.put_void()));
  Ref<IMessageHub> hub = manager.query<IMessageHub>(kIdMessageHub);
  Ref<IMessageSource> own = manager.query<IMessageSource>(kIdMessageSource);
  Ref<RecordingSink> kept = adopt(new RecordingSink);
  FakeRecorder recorders[kReporters];
  Ref<FlagSource> unit = adopt(new FlagSource);
  std::atomic<int> running{kReporters};
  std::atomic<bool> client_done{false};

  testing::RunWithWatchdog(std::chrono::seconds(60), [&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kReporters; ++t) {
      threads.emplace_back([&, t] {
        IObject* sender = &recorders[t];
        for (int i = 0; i < kRounds; ++i) {
          Ref<IValueBag> bag = MakeValueBag();
          AddReportParam(bag.get(), "TRACK", i);
          hub->ReportMessage(sender, Operation::Write, Phase::Failed, -1 - (i % 50), bag.get());
          hub->ReportMessage(sender, Operation::Write, Phase::Progress, 36, nullptr);
          hub->ReportProgress(sender, ProgressKind::Writing, i);
          hub->ReportBuffer(sender, 0, i % 100);
          hub->QueryAbort(sender, ProgressKind::Writing);
          Report(own.get(), Operation::Trace, Phase::Trace, 33, {{"X", i}});
          Ref<IValueBag> kept = adopt(manager->GetLastErrorParams(recorders[t].AsRecorder()));
        }
        --running;
        // The last word comes after the client has stopped clearing.
        while (!client_done)
          std::this_thread::yield();
        hub->ReportMessage(sender, Operation::Write, Phase::Failed, -43, nullptr);
      });
    }
    threads.emplace_back([&] {
      for (int i = 0; running > 0; ++i) {
        const uint8_t filters[kMessageKindCount] = {0, 0, 0, 0, static_cast<uint8_t>(i & 1)};
        if (i % 3 == 0) {
          manager->SetEventSink(kept.get(), filters);
        } else if (i % 3 == 1) {
          manager->SetEventSink(adopt(new RecordingSink).get(), filters);
        } else {
          manager->SetEventSink(nullptr, filters);
        }
        Ref<IEventSink> current = adopt(manager->GetEventSink());
        if (i % 7 == 0)
          manager->ClearLastError(recorders[i % kReporters].AsRecorder());
        if (i % 5 == 0)
          hub->AddMessageSource(unit.get());
        if (i % 5 == 3)
          hub->RemoveMessageSource(unit.get());
        std::this_thread::yield();
      }
      // The reporters' last words reach the kept sink however the threads
      // were scheduled before.
      const uint8_t pass_all[kMessageKindCount] = {};
      manager->SetEventSink(kept.get(), pass_all);
      client_done = true;
    });
    for (std::thread& t : threads)
      t.join();
  });

  for (int t = 0; t < kReporters; ++t) {
    EXPECT_EQ(manager->GetLastErrorCode(recorders[t].AsRecorder()), -43);
    EXPECT_EQ(recorders[t].refs, 1);
  }
  hub->RemoveMessageSource(unit.get());
  manager->SetEventSink(nullptr, nullptr);
  EXPECT_EQ(kept->AddRef(), 2);
  kept->Release();
  EXPECT_FALSE(kept->messages.empty());
  for (const testing::SeenMessage& m : kept->messages) {
    if (m.code == 33)
      continue;
    bool known = false;
    for (FakeRecorder& r : recorders)
      known |= m.recorder == r.AsRecorder();
    EXPECT_TRUE(known);
  }
  hub.reset();
  own.reset();
  manager.reset();
  ZELK_Cleanup();
}

}  // namespace
}  // namespace zelk
