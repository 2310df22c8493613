/*
 * Takes the wizard from a prepared disc layout to a written CD, with one thread for preparation
 * and one for the write. Control passes from StartPreparation through PrepareOnThread and
 * PreparationFinished to StartWrite and WriteFinished, and a successful simulation can lead back
 * to StartWrite. The threads reach the view only through closures posted to ui_, which check a
 * lifeline token before they touch the page. stage_ decides what Stop does, and a thread's end
 * that arrives during the stop question waits in afterQuestion_ until the answer is in.
 */
#include "wizard/pages/write_status.h"

#include <utility>

#include "platform/clock.h"
#include "wizard/debug_output.h"
#include "wizard/pages/disc_preparation.h"
#include "wizard/ui_text.h"
#include "zelk/message_codes.h"

namespace tesmond::pages {
namespace {

// The least time in milliseconds between two progress posts of the track analysis, which keeps the
// window's queue from filling with them.
constexpr uint32_t kAnalysisPostMs = 1000;

std::string StopText() {
  return UiText("CWriteStatusDlg.StopButton", "Stop");
}

}  // namespace

WriteStatusPresenter::WriteStatusPresenter(IUiQueue& ui, IWriteStatusView& view,
                                           IFrameControl& frame, IWizardState& state,
                                           IWizardSettings& settings, IWriteControl& control)
    : ui_(ui),
      view_(view),
      frame_(frame),
      state_(state),
      settings_(settings),
      control_(control),
      waiter_(ui, view, control) {
  const std::string app = state_.GetAppName();
  view_.SetTexts({app + ": " + UiText("CWriteStatusDlg.PartOfWindowTitle", "CD Recording Status"),
                  UiText("CWriteStatusDlg.ctrlProgressDesc", "Progress:"),
                  UiText("CWriteStatusDlg.ctrlStatusDesc", "Status Messages:"),
                  UiText("CWriteStatusDlg.ctrlBufferStateDesc", "Buffer Status:")});
}

WriteStatusPresenter::~WriteStatusPresenter() {
  // Detached before anything else, so that the engine's status target no longer points to a page
  // that is going away.
  control_.SetStatusTarget(nullptr);
  // The threads end through the engine's abort question and the cancelled
  // analysis; every engine wait they can be in is bounded.
  cancelPreparation_.store(true);
  control_.SetPreparationAbort(true);
  control_.SetWriteAbort(true);
  // The abort flags must be set before this, or the join would wait for the whole job. Without the
  // join, destroying a running std::thread would end the program.
  JoinThreads();
}

// Blocks until both threads have ended. A thread that never started or was already joined is not
// joinable, so repeated calls do nothing.
void WriteStatusPresenter::JoinThreads() {
  if (preparation_.joinable())
    preparation_.join();
  if (writer_.joinable())
    writer_.join();
}

void WriteStatusPresenter::OnSetActive() {
  frame_.ResetButtonTexts();
  frame_.ShowButtons(kButtonExit | kButtonBack);
  frame_.SetHelpTopic("#400");
  stage_ = Stage::kIdle;
  // Set before the preparation starts, so that the engine's messages have a target from the first
  // step on.
  control_.SetStatusTarget(this);
  lastProgressPost_.store(platform::NowMs());
  StartPreparation();
}

bool WriteStatusPresenter::OnKillActive(bool) {
  if (IsBusy())
    return false;
  control_.SetStatusTarget(nullptr);
  // The joins come before the references are dropped, because the preparation thread uses disc_
  // and recorder_ through raw pointers.
  JoinThreads();
  disc_.reset();
  state_.SetDisc(nullptr);
  recorder_.reset();
  return true;
}

// Undoes the button state that StartPreparation and StartWrite set up while there is work to stop.
void WriteStatusPresenter::StopHandlingExit() {
  frame_.SetOverride(kButtonExit, false);
  frame_.EnableButton(kButtonBack, true);
  frame_.EnableButton(kButtonExit, true);
  frame_.ResetButtonTexts();
}

void WriteStatusPresenter::AddLine(const std::string& text) {
  view_.AppendStatusLine(log_.AddLine(text));
}

void WriteStatusPresenter::StartPreparation() {
  disc_ = state_.GetDisc();
  recorder_ = state_.GetRecorder();
  AddLine(UiText("CWriteStatusDlg.PreparationStarted", "Preparation started"));
  if (state_.GetPlaylist().GetNormalize()) {
    AddLine(UiText("CWriteStatusDlg.Normalization",
                   "Normalization is enabled. The preparation might take several minutes."));
  }
  view_.SetProgress(0);
  frame_.EnableButton(kButtonBack, false);
  frame_.EnableButton(kButtonExit, true);
  frame_.SetOverride(kButtonExit, true);
  frame_.SetButtonText(kButtonExit, StopText());
  // Clears a stop left from an earlier preparation; otherwise the first analysis callback would
  // report a cancel at once.
  cancelPreparation_.store(false);
  EnsureDisc(false, [this](bool haveDisc) {
    if (!haveDisc) {
      stage_ = Stage::kFinished;
      StopHandlingExit();
      AddLine(UiText("CWriteStatusDlg.PreparationAbort", "Preparation aborted by user"));
      return;
    }
    stage_ = Stage::kPreparing;
    // Assigning to a std::thread that is still joinable ends the program, so an earlier one is
    // joined first.
    if (preparation_.joinable())
      preparation_.join();
    preparation_ = std::thread([this] { PrepareOnThread(); });
  });
}

// Hands the disc to the waiter and takes back what it returns, so disc_ is empty during the wait.
// next gets true when there is a disc and false when the wait ended without one; it is not called
// at all when the recorder is gone. The stage is still kWaitingForDisc when next runs, so each
// caller sets the following one.
void WriteStatusPresenter::EnsureDisc(bool resuming, std::function<void(bool)> next) {
  stage_ = Stage::kWaitingForDisc;
  zelk::Ref<zelk::ICD> held = std::move(disc_);
  waiter_.Start(recorder_, std::move(held), resuming,
                UiText("CWriteOptionsDlg.InsertCDMessage",
                       "Please insert an empty CD\n into drive %s\nthe process will continue "
                       "automatically"),
                [this, next = std::move(next)](zelk::Ref<zelk::ICD> disc, bool recorderGone) {
                  disc_ = std::move(disc);
                  if (disc_)
                    state_.SetDisc(disc_.get());
                  if (recorderGone) {
                    // Nobody aborted, and no disc is missing: the recorder
                    // is not there to take one. Nothing further is tried.
                    stage_ = Stage::kFinished;
                    StopHandlingExit();
                    ShowOutcome(BoxIcon::kExclamation,
                                UiText("CWriteStatusDlg.RecorderNotReachable",
                                       "The CD recorder cannot be reached. Check that it is "
                                       "connected and switched on, then try again."));
                    return;
                  }
                  next(static_cast<bool>(disc_));
                });
}

void WriteStatusPresenter::PostLine(const char* key, const char* fallback) {
  PostStatusLine(UiText(key, fallback));
}

// The closure holds its own copy of the text, since the caller's string may be gone by the time it
// runs.
void WriteStatusPresenter::PostMessageBox(BoxIcon icon, const std::string& text) {
  const Lifeline::Token alive = lifeline_.token();
  ui_.Post([this, alive, icon, text] {
    if (Lifeline::Alive(alive))
      ShowInTurn(icon, text);
  });
}

// If boxes B and C arrive while A is open, the nested calls only queue them, and the loop of the
// first call then shows B and C in that order.
void WriteStatusPresenter::ShowInTurn(BoxIcon icon, const std::string& text) {
  pendingBoxes_.push_back({icon, text});
  // A box is open: its own loop runs this, and a box opened now would come
  // over it, so the user would read the boxes last one first.
  if (showingBox_)
    return;
  showingBox_ = true;
  const Lifeline::Token alive = lifeline_.token();
  while (!pendingBoxes_.empty()) {
    // Taken off the queue before it is shown, because calls made from inside the box's loop add to
    // the same queue.
    const PendingBox box = pendingBoxes_.front();
    pendingBoxes_.pop_front();
    view_.ShowMessage(box.icon, box.text);
    // The page can be destroyed while the box is open. After that no member may be touched, not
    // even showingBox_.
    if (!Lifeline::Alive(alive))
      return;
  }
  showingBox_ = false;
}

// Called on the preparation thread with the page pointer that PrepareOnThread handed to
// AnalyzeTracks. A fraction of 0.5 is posted as 50 percent; the result turns false once the user
// has stopped the preparation.
bool WriteStatusPresenter::AnalysisProgress(void* page, float fraction) {
  auto* self = static_cast<WriteStatusPresenter*>(page);
  const uint64_t now = platform::NowMs();
  if (now - self->lastProgressPost_.load() > kAnalysisPostMs) {
    self->PostProgress(static_cast<int32_t>(fraction * 100));
    self->lastProgressPost_.store(now);
  }
  return !self->cancelPreparation_.load();
}

// Each step runs only if the one before succeeded, so a failed caching also skips the disc layout.
// Reading disc_ and recorder_ here works because PreparationFinished and OnKillActive join this
// thread before either is moved or reset.
void WriteStatusPresenter::PrepareOnThread() {
  const StepMessage message = [this](BoxIcon icon, const std::string& text) {
    PostMessageBox(icon, text);
  };
  PostLine("CWriteStatusDlg.AnalyzationStart", "Starting track analysis");
  const StepLine line = [this](const std::string& text) { PostStatusLine(text); };
  bool ok = AnalyzeTracks(state_, disc_.get(), message, line, this, &AnalysisProgress);
  if (!ok) {
    PostLine("CWriteStatusDlg.AnalyzationFailed", "Track analysis failed");
  } else {
    PostLine("CWriteStatusDlg.AnalyzationCompletedSuccessfully",
             "Track analysis completed successfully");
    // Caching is optional, chosen on the write options page; without it ok stays true and the
    // layout follows directly.
    if (state_.GetBufferData()) {
      PostLine("CWriteStatusDlg.CachingStarted", "Track cacheing started");
      ok = CacheTracks(state_, message, cancelPreparation_);
      if (ok)
        PostLine("CWriteStatusDlg.CachingCompletedSuccessfully", "Tracks cached successfully");
      else
        PostLine("CWriteStatusDlg.CachingFailed", "Track cacheing failed");
    }
    if (ok) {
      ok = CreateDiscLayout(state_, disc_.get(), recorder_.get(), message);
      if (ok)
        PostLine("CWriteStatusDlg.PreparationCompletedSuccessfully",
                 "Preparation completed successfully");
      else
        PostLine("CWriteStatusDlg.PreparationFailed", "Preparation failed");
    }
  }
  // A preparation the user stopped failed for that reason alone; the last
  // line says so rather than leave a failed step as the last word.
  if (!ok && cancelPreparation_.load())
    PostLine("CWriteStatusDlg.PreparationAbort", "Preparation aborted by user");
  const Lifeline::Token alive = lifeline_.token();
  // A thread cannot join itself, so the end is posted and PreparationFinished does the join.
  ui_.Post([this, alive, ok] {
    if (Lifeline::Alive(alive))
      WhenNotAsking([this, ok] { PreparationFinished(ok); });
  });
}

// Holds back a thread's end while the stop question is open. One slot is enough: the question is
// asked only while preparing or writing, and each of those has a single thread that posts a single
// end.
void WriteStatusPresenter::WhenNotAsking(std::function<void()> step) {
  if (asking_)
    afterQuestion_ = std::move(step);
  else
    step();
}

void WriteStatusPresenter::PreparationFinished(bool ok) {
  if (preparation_.joinable())
    preparation_.join();
  // Takes back the abort that OnExit may have set, so that a later preparation does not start with
  // it.
  control_.SetPreparationAbort(false);
  // Stop answered with Yes just as the last step ended: the user asked for
  // no write.
  if (ok && cancelPreparation_.load()) {
    ok = false;
    AddLine(UiText("CWriteStatusDlg.PreparationAbort", "Preparation aborted by user"));
  }
  // A full bar says the step is done; a failed or stopped one keeps the bar
  // where it stood.
  if (ok) {
    view_.SetProgress(100);
    StartWrite(false);
    return;
  }
  stage_ = Stage::kFinished;
  StopHandlingExit();
}

// Each write first goes through EnsureDisc, also straight after the preparation, and the writer
// starts only once a disc is there. The buttons are set up again because this can follow a
// finished simulation, whose end has released them.
void WriteStatusPresenter::StartWrite(bool resuming) {
  EnsureDisc(resuming, [this](bool haveDisc) {
    if (!haveDisc) {
      // The page no longer has anything to stop: Exit leaves the wizard.
      stage_ = Stage::kFinished;
      StopHandlingExit();
      AddLine(UiText("CWriteStatusDlg.WriteAbort", "Recording aborted by user"));
      return;
    }
    view_.SetProgress(0);
    frame_.EnableButton(kButtonBack, false);
    frame_.EnableButton(kButtonExit, true);
    frame_.SetOverride(kButtonExit, true);
    frame_.SetButtonText(kButtonExit, StopText());
    frame_.SetWriting(true);
    stage_ = Stage::kWriting;
    // Both are cleared before the thread starts: a leftover abort could stop the new write, and a
    // leftover first error would make WriteFinished count a good write as failed.
    control_.SetWriteAbort(false);
    control_.ClearFirstError();
    // The thread works on a copy, so the change WriteFinished makes to the shared settings after a
    // simulation does not reach a running write.
    const zelk::WriteSettings settings = state_.GetWriteSettings();
    // Remembered for this run: it selects the wording of the stop question and the branch taken in
    // WriteFinished.
    simulating_ = settings.simulation != 0;
    if (writer_.joinable())
      writer_.join();
    // The thread holds its own references to disc and recorder for as long as it runs. A missing
    // recorder counts as a failed write.
    writer_ = std::thread([this, settings, disc = disc_, recorder = recorder_] {
      const bool ok = recorder && recorder->WriteCD(disc.get(), &settings);
      const Lifeline::Token alive = lifeline_.token();
      ui_.Post([this, alive, ok] {
        if (Lifeline::Alive(alive))
          WhenNotAsking([this, ok] { WriteFinished(ok); });
      });
    });
  });
}

void WriteStatusPresenter::ShowOutcome(BoxIcon icon, const std::string& text) {
  // The box goes when it is answered; the log keeps the outcome in view
  // under the engine's own lines.
  AddLine(text);
  view_.ShowMessage(icon, text);
}

// The first error picks the message, since later ones may only follow from it. The caller's text
// and the problem report are used only when the cause is neither a user abort nor a buffer
// underrun.
void WriteStatusPresenter::ShowFailure(const char* key, const char* fallback) {
  const int32_t first = control_.GetFirstError();
  if (first == zelk::kMsgUserAborted) {
    ShowOutcome(BoxIcon::kInformation,
                UiText("CWriteStatusDlg.WriteAbort", "Recording aborted by user"));
  } else if (first == zelk::kMsgBufferUnderrun) {
    ShowOutcome(BoxIcon::kExclamation,
                UiText("CWriteStatusDlg.WriteBufferunderrun",
                       "Your computer was too busy with other applications to record the "
                       "audio CD. \nPrevention:\nClose applications and try to not to use "
                       "the computer while recording."));
  } else {
    ShowOutcome(BoxIcon::kExclamation, UiText(key, fallback));
    state_.SendReport(true, std::string());
  }
}

void WriteStatusPresenter::WriteFinished(bool written) {
  if (writer_.joinable())
    writer_.join();
  frame_.SetWriting(false);
  stage_ = Stage::kFinished;
  // This also covers a Yes given after the write had already ended: OnExit sets the abort and then
  // runs this step, which clears it again.
  control_.SetWriteAbort(false);
  frame_.SetOverride(kButtonExit, false);
  frame_.ResetButtonTexts();
  view_.SetBuffer(0);
  // An error the engine reported during the write (a source replaced by
  // silence, a session that could not be closed) is no success, whatever
  // the write's own answer.
  const bool ok = written && control_.GetFirstError() == 0;
  if (ok)
    view_.SetProgress(100);
  if (simulating_) {
    if (ok) {
      if (view_.AskYesNo(UiText("CWriteStatusDlg.SimulationDoneSuccess",
                                "Recording simulation completed successfully. Record the audio "
                                "CD now?"),
                         false)) {
        zelk::WriteSettings& write = state_.GetWriteSettings();
        // With the setting absent or 0, the next run is a real write. Any other value keeps
        // simulating, and the next success asks the same question again.
        write.simulation = settings_.GetInt("Debug", "SimulateAfterWriteCDQuestion", 0) != 0;
        if (write.simulation) {
          view_.ShowMessage(BoxIcon::kInformation,
                            UiText("CWriteStatusDlg.StillSimulating",
                                   "Simulation was not disabled due to a setting in the "
                                   "registry. Debug\\SimulateAfterWriteCDQuestion"));
        }
        StartWrite(true);
        // Returns before the buttons are released at the end, because StartWrite now decides their
        // state.
        return;
      }
    } else {
      ShowFailure("CWriteStatusDlg.SimulationDoneFailed", "Write simulation failed");
    }
  } else if (ok) {
    ShowOutcome(BoxIcon::kInformation,
                UiText("CWriteStatusDlg.WriteDoneSuccess", "Audio CD recorded successfully!"));
    // Reached only after a successful real write. A simulation or a failed write leaves the disc
    // reference and the temporary files as they are.
    state_.SetDisc(nullptr);
    if (zelk::Ref<zelk::IManager> manager = state_.GetManager())
      manager->DeleteTempFile();
    disc_.reset();
  } else {
    ShowFailure("CWriteStatusDlg.WriteDoneFailed", "Could not write audio CD");
  }
  frame_.EnableButton(kButtonBack, true);
  frame_.EnableButton(kButtonExit, true);
}

void WriteStatusPresenter::OnExit() {
  // Stop while the drive is looked at for a disc, before any box is up (a
  // unit spinning up answers only after seconds): the wait ends as with the
  // insert box's Cancel, nothing is prepared or written.
  if (stage_ == Stage::kWaitingForDisc) {
    waiter_.Cancel();
    return;
  }
  // The question box runs its own loop, so a second click on Stop can arrive here while it is
  // open; asking_ turns it away. In the remaining stages there is nothing to stop.
  if (asking_ || (stage_ != Stage::kWriting && stage_ != Stage::kPreparing))
    return;
  const bool writing = stage_ == Stage::kWriting;
  const std::string question =
      !writing      ? UiText("CWriteStatusDlg.AskStopCreating",
                             "Do you really want to abort the preparation?")
      : simulating_ ? UiText("CWriteStatusDlg.AskStopSimulation",
                             "Do you really want to abort the simulation process?")
                    : UiText("CWriteStatusDlg.AskStopWriting",
                             "Do you really want to abort the write process?\nThis will make the "
                             "cd unusable.");
  asking_ = true;
  // While this box is open, the thread's end can arrive; WhenNotAsking then stores it instead of
  // running it.
  const bool stop = view_.AskYesNo(question, true);
  asking_ = false;
  // The thread asked about is still running: its end, if it came while the
  // question was open, runs below, after the answer has reached it.
  if (stop && writing) {
    control_.SetWriteAbort(true);
  } else if (stop) {
    // Two signals are needed: the flag is read by the analysis callback, the caching step and
    // PreparationFinished, while the control carries the abort to the engine.
    cancelPreparation_.store(true);
    control_.SetPreparationAbort(true);
  }
  // If the preparation ended during the question and the answer was Yes, PreparationFinished(true)
  // now finds cancelPreparation_ set and starts no write.
  if (std::function<void()> step = std::move(afterQuestion_)) {
    // A moved-from std::function has no specified content, so it is emptied explicitly, and before
    // the step runs, since the step can open boxes and start the next stage.
    afterQuestion_ = nullptr;
    step();
  }
}

// The token is taken before posting and checked when the closure runs, so a line that arrives
// after the page is gone is dropped.
void WriteStatusPresenter::PostStatusLine(std::string text) {
  const Lifeline::Token alive = lifeline_.token();
  ui_.Post([this, alive, text = std::move(text)] {
    if (Lifeline::Alive(alive))
      AddLine(text);
  });
}

// Written directly on the calling thread, with no post, because it touches nothing of the page.
void WriteStatusPresenter::PostDebugLine(std::string text) {
  WriteDebugOutput((text + "\n").c_str());
}

void WriteStatusPresenter::PostProgress(int32_t percent) {
  const Lifeline::Token alive = lifeline_.token();
  ui_.Post([this, alive, percent] {
    if (Lifeline::Alive(alive))
      view_.SetProgress(percent);
  });
}

void WriteStatusPresenter::PostBuffer(int32_t percent) {
  const Lifeline::Token alive = lifeline_.token();
  ui_.Post([this, alive, percent] {
    if (Lifeline::Alive(alive))
      view_.SetBuffer(percent);
  });
}

}  // namespace tesmond::pages
