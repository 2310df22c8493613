// Small engine objects for the manager, hub and message tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "zelk/imanager.h"
#include "zelk/object_impl.h"

namespace zelk::testing {

// An object with its own count; answers the recorder id with itself, the way a
// recorder object's faces share one count.
class FakeRecorder final : public IObject {
 public:
  int32_t AddRef() override { return ++refs; }
  int32_t Release() override { return --refs; }
  bool QueryInterface(int32_t id, void** out) override {
    if (id != kIdMain && id != kIdRecorder) {
      *out = nullptr;
      return false;
    }
    AddRef();
    *out = this;
    return true;
  }
  IRecorder* AsRecorder() { return reinterpret_cast<IRecorder*>(static_cast<IObject*>(this)); }

  std::atomic<int32_t> refs{1};
};

struct SeenMessage {
  IRecorder* recorder;
  Operation op;
  Phase phase;
  int32_t code;
  IValueBag* params;
};

class RecordingSink final : public Object<IEventSink, kIdEventSink> {
 public:
  bool OnMessage(IRecorder* recorder, Operation op, Phase phase, int32_t code,
                 IValueBag* params) override {
    std::lock_guard lock(mutex);
    messages.push_back({recorder, op, phase, code, params});
    return true;
  }
  bool OnProgress(IRecorder*, ProgressKind, int32_t value) override {
    std::lock_guard lock(mutex);
    progress.push_back(value);
    return true;
  }
  bool OnBuffer(IRecorder*, int32_t, int32_t value) override {
    std::lock_guard lock(mutex);
    buffer.push_back(value);
    return true;
  }
  bool IsAborted(IRecorder* recorder, ProgressKind) override {
    std::lock_guard lock(mutex);
    abort_askers.push_back(recorder);
    return abort;
  }
  std::vector<int32_t> Codes() {
    std::lock_guard lock(mutex);
    std::vector<int32_t> codes;
    for (const SeenMessage& m : messages)
      codes.push_back(m.code);
    return codes;
  }

  std::mutex mutex;
  std::vector<SeenMessage> messages;
  std::vector<int32_t> progress;
  std::vector<int32_t> buffer;
  std::vector<IRecorder*> abort_askers;
  bool abort = false;
};

// A unit's message source: keeps the flags the hub hands it.
class FlagSource final : public Object<IMessageSource, kIdMessageSource> {
 public:
  void SetKindFiltered(MessageKind kind, bool filtered) override {
    flags[static_cast<int>(kind)] = filtered;
  }
  bool IsKindFiltered(MessageKind kind) override { return flags[static_cast<int>(kind)]; }
  bool IsMessageFiltered(int32_t) override { return false; }
  void ReportMessage(Operation, Phase, int32_t, IValueBag*) override {}
  void ReportProgress(ProgressKind, int32_t) override {}
  void ReportBuffer(int32_t, int32_t) override {}
  bool QueryAbort(ProgressKind) override { return false; }
  IValueBag* CreateParams() override { return nullptr; }

  std::atomic<bool> flags[kMessageKindCount] = {};
};

// Runs body on its own thread; a body that does not finish in time (a
// deadlock) ends the test program with a failure instead of hanging it.
template <class Body>
void RunWithWatchdog(std::chrono::seconds limit, Body body) {
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread runner([&] {
    body();
    finished.set_value();
  });
  if (done.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "watchdog: no progress after %lld s, deadlock?\n",
                 static_cast<long long>(limit.count()));
    std::_Exit(EXIT_FAILURE);
  }
  runner.join();
}

}  // namespace zelk::testing
