/*
 * Passes reports from the engine's objects to the one installed sink and remembers the last error
 * code and parameters for each recorder. It also holds the filter flag of each message kind and
 * pushes changes to the registered sources. One mutex guards the sink, filters, sources and
 * records. Sinks are called, and replaced sinks and bags released, after the mutex is free, so
 * their code may call back into the hub.
 */
#include "engine/messages/message_hub.h"

#include "engine/messages/message_table.h"

namespace zelk {
namespace {

// Guards the index into filters_; a kind cast from an arbitrary integer may be negative or too
// large.
bool ValidKind(MessageKind kind) {
  return static_cast<int32_t>(kind) >= 0 && static_cast<int32_t>(kind) < kMessageKindCount;
}

// The recorder face of a report's sender, or null. All faces of an object
// share one count, so the reference the query added is held through the
// sender's own face.
class SenderRecorder {
 public:
  explicit SenderRecorder(IObject* sender) {
    void* face = nullptr;
    if (sender && sender->QueryInterface(kIdRecorder, &face) && face) {
      recorder_ = static_cast<IRecorder*>(face);
      // Adopted, not shared: the successful query has already added the reference that this handle
      // will release.
      hold_ = adopt(sender);
    }
  }
  IRecorder* get() const { return recorder_; }

 private:
  IRecorder* recorder_ = nullptr;
  Ref<IObject> hold_;
};

}  // namespace

MessageHub::~MessageHub() {
  DropSink();
  DropRecords();
}

void MessageHub::SetSink(IEventSink* sink) {
  // Declared outside the locked block so that after the swap it holds the old sink and releases it
  // once the mutex is free. Releasing under the lock could run a destructor that calls the hub.
  Ref<IEventSink> incoming = share(sink);
  {
    std::lock_guard lock(mutex_);
    std::swap(sink_, incoming);
  }
}

Ref<IEventSink> MessageHub::Sink() {
  std::lock_guard lock(mutex_);
  // The copy takes its own reference under the lock, so the caller's sink survives a SetSink from
  // another thread during the call.
  return sink_;
}

void MessageHub::SetKindFiltered(MessageKind kind, bool filtered) {
  if (!ValidKind(kind))
    return;
  std::lock_guard lock(mutex_);
  filters_[static_cast<int32_t>(kind)] = filtered;
  // Sources are called with the mutex held, so they must not call the hub from SetKindFiltered.
  // Holding it also keeps a source being added at the same moment from missing the change.
  for (IMessageSource* source : sources_)
    source->SetKindFiltered(kind, filtered);
}

bool MessageHub::IsKindFiltered(MessageKind kind) {
  if (!ValidKind(kind))
    return false;
  std::lock_guard lock(mutex_);
  return filters_[static_cast<int32_t>(kind)];
}

bool MessageHub::IsMessageFiltered(int32_t code) {
  return IsKindFiltered(KindOfMessage(code));
}

void MessageHub::AddSource(IMessageSource* source) {
  if (!source)
    return;
  std::lock_guard lock(mutex_);
  // The set stores plain pointers without a reference, so a source must be removed before it is
  // destroyed.
  sources_.insert(source);
  // A new source receives every current flag, including those set before it was registered.
  for (int32_t k = 0; k < kMessageKindCount; ++k)
    source->SetKindFiltered(static_cast<MessageKind>(k), filters_[k]);
}

void MessageHub::RemoveSource(IMessageSource* source) {
  std::lock_guard lock(mutex_);
  sources_.erase(source);
}

void MessageHub::ReportMessage(IObject* sender, Operation op, Phase phase, int32_t code,
                               IValueBag* params) {
  const SenderRecorder recorder(sender);
  Ref<IValueBag> replaced;
  Ref<IEventSink> sink;
  {
    std::lock_guard lock(mutex_);
    // Code 0 replaces the record too, so a report of kMsgNoError wipes an earlier error; other
    // codes that are not errors leave it alone. Senders without a recorder face share the record
    // under the null key. Filters are not consulted here: the report reaches the sink whatever its
    // kind.
    if (IsErrorCode(code) || code == 0) {
      last_codes_[recorder.get()] = code;
      // The old bag moves to a local that outlives the lock, so its release happens outside it.
      replaced = std::exchange(last_params_[recorder.get()], share(params));
    }
    sink = sink_;
  }
  if (sink)
    sink->OnMessage(recorder.get(), op, phase, code, params);
}

void MessageHub::ReportProgress(IObject* sender, ProgressKind kind, int32_t value) {
  if (Ref<IEventSink> sink = Sink())
    sink->OnProgress(SenderRecorder(sender).get(), kind, value);
}

void MessageHub::ReportBuffer(IObject* sender, int32_t kind, int32_t value) {
  if (Ref<IEventSink> sink = Sink())
    sink->OnBuffer(SenderRecorder(sender).get(), kind, value);
}

bool MessageHub::QueryAbort(IObject* sender, ProgressKind kind) {
  Ref<IEventSink> sink = Sink();
  return sink && sink->IsAborted(SenderRecorder(sender).get(), kind);
}

int32_t MessageHub::LastErrorCode(IRecorder* recorder) {
  std::lock_guard lock(mutex_);
  const auto it = last_codes_.find(recorder);
  // A recorder with no record answers 0, the same as one whose last record was cleared.
  return it == last_codes_.end() ? 0 : it->second;
}

Ref<IValueBag> MessageHub::LastErrorParams(IRecorder* recorder) {
  std::lock_guard lock(mutex_);
  const auto it = last_params_.find(recorder);
  return it == last_params_.end() ? nullptr : it->second;
}

int32_t MessageHub::ClearLastError(IRecorder* recorder) {
  // Declared before the lock because locals are destroyed in reverse order: the mutex is released
  // first, then the bag.
  Ref<IValueBag> dropped;
  std::lock_guard lock(mutex_);
  const int32_t code = std::exchange(last_codes_[recorder], 0);
  dropped = std::exchange(last_params_[recorder], nullptr);
  return code;
}

void MessageHub::DropSink() {
  SetSink(nullptr);
}

void MessageHub::DropRecords() {
  // Takes over the bags so that, as in ClearLastError, they are released after the mutex is
  // unlocked.
  std::map<IRecorder*, Ref<IValueBag>> bags;
  std::lock_guard lock(mutex_);
  bags.swap(last_params_);
  last_codes_.clear();
  sources_.clear();
}

}  // namespace zelk
