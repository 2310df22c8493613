// The wizard's receiver of the engine's reports. Every message becomes a
// time-stamped line of the wizard's own log (later part of the problem
// report) with a mark "(!)", "(i)", "(W)", "(d)" or "(p)"; the first error of
// a write is kept; texts go on to the status page, progress and buffer fill
// at most once every 333 ms; the engine's abort questions are answered from
// two flags the status page sets. What the engine last said about each
// recorder's disc detection is kept for the insert-disc wait.
//
// The engine calls it from every thread that calls into the engine and from
// its buffer fill thread at once. The log, the windows and the throttles are
// each guarded; the flags and the first error are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "wizard/core/disc_detection_notes.h"
#include "zelk/imanager.h"
#include "zelk/object_impl.h"

namespace tesmond {

// The messages the status page takes from the sink and from its own threads.
inline constexpr uint32_t kMsgStatusLine = 0x401;  // a text for the status log
inline constexpr uint32_t kMsgProgress = 0x402;    // write progress, percent
inline constexpr uint32_t kMsgBuffer = 0x403;      // buffer fill, percent
inline constexpr uint32_t kMsgWriteFinished = 0x404;
inline constexpr uint32_t kMsgDebugLine = 0x405;  // a text for the debug output
inline constexpr uint32_t kMsgPreparationFinished = 0x406;

// Where the sink's texts and values go: the status page. Both calls come on
// engine threads with the sink's window lock held, so that once a
// Set...Window call has replaced a window, the old one is never called
// again. They must only queue the message for the page's own thread (in Qt a
// queued call on the GUI thread) and never call back into the sink.
class ISinkWindow {
 public:
  // The receiver owns the text's reference.
  virtual void PostText(uint32_t message, zelk::Ref<zelk::IString> text) = 0;
  virtual void PostValue(uint32_t message, int32_t value) = 0;

 protected:
  ~ISinkWindow() = default;
};

// The date and time in the user's locale ("%x %X").
std::string LocalTimeText();

class CEngineEventSink final : public zelk::Object<zelk::IEventSink, zelk::kIdEventSink> {
 public:
  using TimeTextFn = std::function<std::string()>;

  // Holds a reference on the manager until it goes; timeText gives the time
  // stamps of the log (a test's own stands in for the wall clock).
  static zelk::Ref<CEngineEventSink> Create(zelk::IManager* manager,
                                            TimeTextFn timeText = LocalTimeText);

  bool OnMessage(zelk::IRecorder* recorder, zelk::Operation op, zelk::Phase phase, int32_t code,
                 zelk::IValueBag* params) override;
  bool OnProgress(zelk::IRecorder* recorder, zelk::ProgressKind kind, int32_t value) override;
  bool OnBuffer(zelk::IRecorder* recorder, int32_t kind, int32_t value) override;
  // Writing asks the write flag, everything else the preparation flag.
  bool IsAborted(zelk::IRecorder* recorder, zelk::ProgressKind kind) override;

  // Null clears. The message is what the window gets its posts under.
  void SetLogWindow(ISinkWindow* window, uint32_t message = kMsgStatusLine);
  void SetProgressWindow(ISinkWindow* window, uint32_t message = kMsgProgress);
  void SetBufferWindow(ISinkWindow* window, uint32_t message = kMsgBuffer);
  void SetDebugWindow(ISinkWindow* window, uint32_t message = kMsgDebugLine);

  void SetWriteAbort(bool abort) { writeAbort_.store(abort); }
  void SetPreparationAbort(bool abort) { preparationAbort_.store(abort); }
  int32_t GetFirstError() const { return firstError_.load(); }
  void ClearFirstError() { firstError_.store(0); }
  // The recorder's last disc detection ended with the unit still becoming
  // ready: its disc is not known yet.
  bool IsBecomingReady(zelk::IRecorder* recorder) const {
    return discDetection_.IsBecomingReady(recorder);
  }
  std::string GetLog() const;

  // The translated text of a message with its placeholders filled: codes
  // -56 to 67 through their language key "ZELK.ids_...", others with the
  // engine's template. Null only when the manager makes no strings.
  zelk::Ref<zelk::IString> FormatEngineMessage(int32_t code, zelk::IValueBag* params);

 private:
  struct Target {
    ISinkWindow* window = nullptr;
    uint32_t message = 0;
  };
  struct Throttle {
    bool posted = false;
    uint32_t lastTick = 0;
  };

  CEngineEventSink(zelk::IManager* manager, TimeTextFn timeText);
  ~CEngineEventSink() override = default;

  void SetTarget(Target CEngineEventSink::*target, ISinkWindow* window, uint32_t message);
  void PostText(Target CEngineEventSink::*target, zelk::Ref<zelk::IString> text);
  void PostValue(Target CEngineEventSink::*target, int32_t value);
  // True when more than 333 ms passed since the throttle's last pass (or it
  // never passed); passing restarts it.
  bool Pass(Throttle& throttle);
  void AppendStamped(const char* mark, const std::string& text);
  void OnDebugMessage(int32_t code, zelk::IValueBag* params);

  zelk::Ref<zelk::IManager> manager_;
  zelk::Ref<zelk::IString> lastErrorName_;
  zelk::Ref<zelk::IString> messageName_;
  TimeTextFn timeText_;

  mutable std::mutex logMutex_;
  std::string log_;
  uint64_t lastStampMs_;

  std::mutex windowMutex_;
  Target logWindow_;
  Target progressWindow_;
  Target bufferWindow_;
  Target debugWindow_;

  std::mutex throttleMutex_;
  Throttle progress_;
  Throttle buffer_;

  DiscDetectionNotes discDetection_;
  std::atomic<int32_t> firstError_{0};
  std::atomic<bool> writeAbort_{false};
  std::atomic<bool> preparationAbort_{false};
};

}  // namespace tesmond
