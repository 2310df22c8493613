#include "engine/devlib/drv_trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace zelk {

namespace {

constexpr int32_t kPlainMessage = 59;
constexpr int32_t kHighFrequencyPlainMessage = 67;
// A trace keeps at most this many characters before its newline.
constexpr size_t kTraceTextLimit = 1023;
constexpr const char* kTraceHookFile = "engine/devlib/drv_trace";

struct TraceState {
  std::mutex mutex;
  IManager* manager = nullptr;  // not referenced: registered by the driver's Open
  Ref<IMessageSource> sink;
  IManager* sinkManager = nullptr;
};

TraceState& Trace() {
  // Never destroyed: traces may come from threads that outlive static
  // destruction.
  static TraceState* const state = new TraceState;
  return *state;
}

// The manager's own message source (sender null) and the manager that makes
// the string objects; both empty while no driver was opened.
std::pair<Ref<IMessageSource>, IManager*> TraceTarget() {
  TraceState& state = Trace();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.sink && state.manager) {
    state.manager->QueryInterface(kIdMessageSource, state.sink.put_void());
    state.sinkManager = state.manager;
  }
  return {state.sink, state.sinkManager};
}

void Post(IMessageSource* source, IManager* manager, int32_t code, const std::string& text) {
  Ref<IValueBag> bag = adopt(source->CreateParams());
  Ref<IString> message = adopt(manager->CreateString(text.c_str()));
  if (bag && message)
    bag->SetValue("MESSAGE", reinterpret_cast<BagValue>(static_cast<IObject*>(message.get())),
                  kValueObject);
  source->ReportMessage(Operation::Trace, Phase::Trace, code, bag.get());
}

void Deliver(std::string text) {
  auto [source, manager] = TraceTarget();
  if (!source || source->IsMessageFiltered(kHighFrequencyPlainMessage))
    return;
  if (text.size() > kTraceTextLimit)
    text.resize(kTraceTextLimit);
  text += '\n';
  // A trace is its location followed by its text, and neither goes out while
  // the client filters the kind of the location.
  if (source->IsMessageFiltered(kPlainMessage))
    return;
  Post(source.get(), manager, kPlainMessage, LocationText(__LINE__, kTraceHookFile));
  if (source->IsMessageFiltered(kPlainMessage))
    return;
  Post(source.get(), manager, kHighFrequencyPlainMessage, text);
}

}  // namespace

void SetTraceManager(IManager* manager) {
  TraceState& state = Trace();
  Ref<IMessageSource> dropped;
  std::lock_guard<std::mutex> lock(state.mutex);
  state.manager = manager;
  if (state.sinkManager != manager) {
    dropped = std::move(state.sink);
    state.sinkManager = nullptr;
  }
}

void DrvTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
  }
  va_end(args);
  Deliver(std::move(text));
}

void DrvTraceText(const std::string& text) {
  Deliver(text);
}

std::string LocationText(int line, const char* file) {
  return std::to_string(line) + "@" + file + ":\n";
}

void PostDebugReport(IMessageSource* source, IManager* manager, const std::string& text) {
  if (!source || !manager || source->IsMessageFiltered(kPlainMessage))
    return;
  Post(source, manager, kPlainMessage, text);
}

}  // namespace zelk
