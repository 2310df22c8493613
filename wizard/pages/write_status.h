// The write status page. Becoming active starts the whole write: an empty
// disc in the recorder (the insert-disc box when needed), the preparation
// thread (capacity check and analysis, optional caching, disc layout and the
// engine's write check), then the write thread with the engine's WriteCD.
// Stop asks before it aborts; the outcome decides the closing box, a
// simulation can be followed by the real write, and a failed write offers the
// problem report. Threads reach the page only by posting to the window
// thread; the page joins them before it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>

#include "wizard/pages/frame_control.h"
#include "wizard/pages/insert_disc.h"
#include "wizard/pages/message_boxes.h"
#include "wizard/pages/status_log.h"
#include "wizard/pages/status_target.h"
#include "wizard/pages/ui_queue.h"
#include "wizard/pages/wizard_settings.h"
#include "wizard/pages/wizard_state.h"

namespace tesmond::pages {

struct WriteStatusTexts {
  std::string title;
  std::string progressDesc;
  std::string statusDesc;
  std::string bufferDesc;
};

class IWriteStatusView : public IMessageBoxes, public IInsertDiscView {
 public:
  virtual void SetTexts(const WriteStatusTexts& texts) = 0;
  // A stamped line for the end of the status log; the view scrolls to it.
  virtual void AppendStatusLine(const std::string& line) = 0;
  virtual void SetProgress(int32_t percent) = 0;
  virtual void SetBuffer(int32_t percent) = 0;
};

class WriteStatusPresenter final : public IStatusTarget {
 public:
  enum class Stage { kIdle, kWaitingForDisc, kPreparing, kWriting, kFinished };

  WriteStatusPresenter(IUiQueue& ui, IWriteStatusView& view, IFrameControl& frame,
                       IWizardState& state, IWizardSettings& settings, IWriteControl& control);
  // Aborts what runs and joins the threads.
  ~WriteStatusPresenter() override;
  WriteStatusPresenter(const WriteStatusPresenter&) = delete;
  WriteStatusPresenter& operator=(const WriteStatusPresenter&) = delete;

  void OnSetActive();
  // Refused while a thread runs.
  bool OnKillActive(bool forward);
  // Exit (shown as Stop) while the page handles it.
  void OnExit();
  // The insert-disc box's Cancel.
  void OnInsertDiscCancel() { waiter_.Cancel(); }

  Stage stage() const { return stage_; }
  bool IsBusy() const { return stage_ != Stage::kIdle && stage_ != Stage::kFinished; }
  const StatusLog& log() const { return log_; }

  // IStatusTarget, from any thread.
  void PostStatusLine(std::string text) override;
  void PostDebugLine(std::string text) override;
  void PostProgress(int32_t percent) override;
  void PostBuffer(int32_t percent) override;

 private:
  void StartPreparation();
  // next(whether there is a disc to go on with); not called when the
  // recorder does not answer, which ends the page's run with a box.
  void EnsureDisc(bool resuming, std::function<void(bool)> next);
  void PrepareOnThread();
  void PreparationFinished(bool ok);
  void StartWrite(bool resuming);
  void WriteFinished(bool ok);
  // The closing box of a write, its text also as the log's last line.
  void ShowOutcome(BoxIcon icon, const std::string& text);
  void ShowFailure(const char* key, const char* fallback);
  void StopHandlingExit();
  void AddLine(const std::string& text);
  void JoinThreads();
  // Runs `step` now, or after the open Stop question is answered.
  void WhenNotAsking(std::function<void()> step);
  static bool AnalysisProgress(void* page, float fraction);
  // From a thread: a line or a box for the window thread.
  void PostLine(const char* key, const char* fallback);
  void PostMessageBox(BoxIcon icon, const std::string& text);
  // Shows a box from a thread once the ones before it were answered.
  void ShowInTurn(BoxIcon icon, const std::string& text);

  IUiQueue& ui_;
  IWriteStatusView& view_;
  IFrameControl& frame_;
  IWizardState& state_;
  IWizardSettings& settings_;
  IWriteControl& control_;
  Lifeline lifeline_;
  InsertDiscWaiter waiter_;
  StatusLog log_;
  zelk::Ref<zelk::ICD> disc_;
  zelk::Ref<zelk::IRecorder> recorder_;
  std::thread preparation_;
  std::thread writer_;
  Stage stage_ = Stage::kIdle;
  std::atomic<bool> cancelPreparation_{false};
  std::atomic<uint64_t> lastProgressPost_{0};
  bool simulating_ = false;  // the write running is a simulation
  // A Stop question is open. The end of a step that comes meanwhile waits
  // in `afterQuestion_` until it is answered, so the answer applies to the
  // step it was asked about and no outcome box opens over the question.
  bool asking_ = false;
  std::function<void()> afterQuestion_;
  // The threads' boxes, each waiting for the one before it to be answered.
  struct PendingBox {
    BoxIcon icon;
    std::string text;
  };
  std::deque<PendingBox> pendingBoxes_;
  bool showingBox_ = false;
};

}  // namespace tesmond::pages
