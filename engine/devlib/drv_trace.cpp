#include "engine/devlib/drv_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "engine/core/manager.h"
#include "zelk/message_codes.h"

namespace zelk {

namespace {

// A trace keeps at most this many characters before its newline.
constexpr size_t kTraceTextLimit = 1023;
constexpr const char* kTraceHookFile = "engine/devlib/drv_trace";

// The manager the last driver Open registered; no reference is held, and it
// is only ever compared with the live manager, never followed.
std::atomic<IManager*> g_traceManager{nullptr};

// The manager's own message source (sender null) and the manager that makes
// the string objects; both empty while no driver was opened or once the
// registered manager is gone. The source is asked for on each trace rather
// than kept, because the client's cleanup ends the manager whatever
// references remain.
std::pair<Ref<IMessageSource>, Ref<Manager>> TraceTarget() {
  Ref<Manager> live = CurrentManager();
  if (!live || static_cast<IManager*>(live.get()) != g_traceManager.load())
    return {};
  Ref<IMessageSource> source = live.query<IMessageSource>(kIdMessageSource);
  return {std::move(source), std::move(live)};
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
  if (!source || source->IsMessageFiltered(kMsgHighFrequencyPlainMessage))
    return;
  if (text.size() > kTraceTextLimit)
    text.resize(kTraceTextLimit);
  text += '\n';
  // A trace is its location followed by its text, and neither goes out while
  // the client filters the kind of the location.
  if (source->IsMessageFiltered(kMsgPlainMessage))
    return;
  Post(source.get(), manager.get(), kMsgPlainMessage, LocationText(__LINE__, kTraceHookFile));
  if (source->IsMessageFiltered(kMsgPlainMessage))
    return;
  Post(source.get(), manager.get(), kMsgHighFrequencyPlainMessage, text);
}

}  // namespace

void SetTraceManager(IManager* manager) {
  g_traceManager = manager;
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
  if (!source || !manager || source->IsMessageFiltered(kMsgPlainMessage))
    return;
  Post(source, manager, kMsgPlainMessage, text);
}

}  // namespace zelk
