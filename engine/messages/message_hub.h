// The manager's collector of reports: filter flags, registered sources, the
// last error of every recorder and the client's event sink. Reports arrive on
// every thread that calls into the engine and on the write buffer's fill
// thread, so all of it is guarded; the sink itself is called outside the lock,
// holding a reference, so a sink may call back into the engine or be replaced
// while it runs.
#pragma once

#include <map>
#include <mutex>
#include <set>

#include "zelk/ievents.h"

namespace zelk {

class MessageHub {
 public:
  MessageHub() = default;
  MessageHub(const MessageHub&) = delete;
  MessageHub& operator=(const MessageHub&) = delete;
  ~MessageHub();

  // Takes a reference on the new sink before the old one goes; null allowed.
  void SetSink(IEventSink* sink);
  Ref<IEventSink> Sink();

  // Also sets the flag on every registered source.
  void SetKindFiltered(MessageKind kind, bool filtered);
  bool IsKindFiltered(MessageKind kind);
  bool IsMessageFiltered(int32_t code);

  // Sources are not referenced; one that goes away removes itself first. A
  // source's SetKindFiltered is called under the hub's lock and must not call
  // back into the hub.
  void AddSource(IMessageSource* source);
  void RemoveSource(IMessageSource* source);

  void ReportMessage(IObject* sender, Operation op, Phase phase, int32_t code, IValueBag* params);
  void ReportProgress(IObject* sender, ProgressKind kind, int32_t value);
  void ReportBuffer(IObject* sender, int32_t kind, int32_t value);
  bool QueryAbort(IObject* sender, ProgressKind kind);

  int32_t LastErrorCode(IRecorder* recorder);
  Ref<IValueBag> LastErrorParams(IRecorder* recorder);
  int32_t ClearLastError(IRecorder* recorder);

  // Teardown steps, in the manager's order.
  void DropSink();
  void DropRecords();

 private:
  std::mutex mutex_;
  Ref<IEventSink> sink_;
  bool filters_[kMessageKindCount] = {};
  std::set<IMessageSource*> sources_;
  std::map<IRecorder*, int32_t> last_codes_;
  std::map<IRecorder*, Ref<IValueBag>> last_params_;
};

}  // namespace zelk
