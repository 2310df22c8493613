// Reports travel from an object's message source through the manager's hub to
// the client's event sink.
#pragma once

#include <cstdint>

#include "zelk/ivaluebag.h"

namespace zelk {

// Defines the codes and interfaces that carry reports and abort queries between an engine object
// and the client. A source's calls say only what happened; the hub's calls of the same names add
// the sender, and the sink's calls name a recorder in its place. Reports return nothing to the
// object that makes them, while QueryAbort brings back an answer.
class IRecorder;

// The values index the five filter bytes of IManager::SetEventSink, so Warning is byte 1; they
// have to stay contiguous from 0, and a new kind lengthens that array.
enum class MessageKind : int32_t {
  Error = 0,
  Warning = 1,
  Info = 2,
  Debug = 3,
  FrequentDebug = 4,
};
inline constexpr int kMessageKindCount = 5;

// Which operation reports.
enum class Operation : int32_t {
  Attach = 0,  // attaching a disc object, reading disc contents
  Write = 1,
  CanBeWritten = 2,
  OpenTray = 3,
  CloseTray = 4,
  LockTray = 5,
  CreateSession = 6,
  RemoveSession = 7,
  SetMultisession = 8,
  SetFinalized = 9,
  // 10 has no name here, nor have 15 and 16, so the values cannot serve as a dense index.
  CreateTrack = 11,
  MoveTrack = 12,
  RemoveTrack = 13,
  AttachDataStream = 14,
  BufferRead = 17,
  BufferFill = 18,
  Trace = 19,  // manager and device library traces, temporary-file failures
  FileStream = 20,
  Stream = 21,
  DiscState = 22,
};

enum class Phase : int32_t {
  Done = 0,
  Failed = 1,
  Progress = 2,
  Begin = 3,
  Trace = 4,
};

enum class ProgressKind : int32_t {
  Buffer = 0,  // fill level of the write buffer, percent
  Writing = 1,
  Caching = 3,
};

class IEventSink : public IObject {
 public:
  virtual bool OnMessage(IRecorder* recorder, Operation op, Phase phase, int32_t code,
                         IValueBag* params) = 0;
  virtual bool OnProgress(IRecorder* recorder, ProgressKind kind, int32_t value) = 0;
  virtual bool OnBuffer(IRecorder* recorder, int32_t kind, int32_t value) = 0;
  // Abort is polled: through this interface the client can only answer when asked, so long work
  // has to keep asking.
  virtual bool IsAborted(IRecorder* recorder, ProgressKind kind) = 0;

 protected:
  virtual ~IEventSink() = default;
};

class IMessageSource : public IObject {
 public:
  virtual void SetKindFiltered(MessageKind kind, bool filtered) = 0;
  virtual bool IsKindFiltered(MessageKind kind) = 0;
  virtual bool IsMessageFiltered(int32_t code) = 0;
  virtual void ReportMessage(Operation op, Phase phase, int32_t code, IValueBag* params) = 0;
  virtual void ReportProgress(ProgressKind kind, int32_t value) = 0;
  virtual void ReportBuffer(int32_t kind, int32_t value) = 0;
  virtual bool QueryAbort(ProgressKind kind) = 0;
  // The caller owns that reference and has to give it up after reporting, or the bag leaks.
  virtual IValueBag* CreateParams() = 0;  // new empty bag, referenced

 protected:
  virtual ~IMessageSource() = default;
};

class IMessageHub : public IObject {
 public:
  virtual void AddMessageSource(IMessageSource* source) = 0;
  virtual void RemoveMessageSource(IMessageSource* source) = 0;
  virtual void ReportMessage(IObject* sender, Operation op, Phase phase, int32_t code,
                             IValueBag* params) = 0;
  virtual void ReportProgress(IObject* sender, ProgressKind kind, int32_t value) = 0;
  virtual void ReportBuffer(IObject* sender, int32_t kind, int32_t value) = 0;
  virtual bool QueryAbort(IObject* sender, ProgressKind kind) = 0;
  virtual MessageKind GetMessageKind(int32_t code) = 0;

 protected:
  virtual ~IMessageHub() = default;
};

}  // namespace zelk
