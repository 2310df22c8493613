// Making sure the chosen recorder holds an empty disc. A thread of its own
// looks at the drive; when the disc there does not fit it asks the window to
// show the insert-disc box, opens the tray once, and looks again every
// 2500 ms until an empty disc is found or the user cancels. A unit still
// spinning a disc up is looked at again without the tray being opened; a
// unit that no longer answers ends the wait, as no disc can be put into it.
// The window thread only shows what the thread posts.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "wizard/pages/cancel_signal.h"
#include "wizard/pages/disc_detection.h"
#include "wizard/pages/ui_queue.h"
#include "zelk/idisc.h"
#include "zelk/irecorder.h"

namespace tesmond::pages {

class IInsertDiscView {
 public:
  virtual ~IInsertDiscView() = default;
  // A modal box: the title, the caller's message, an empty state line and a
  // Cancel button that calls InsertDiscWaiter::Cancel.
  virtual void ShowInsertDisc(const std::string& title, const std::string& message,
                              const std::string& cancelText) = 0;
  virtual void SetInsertDiscState(const std::string& state) = 0;
  virtual void CloseInsertDisc() = 0;
};

// How often the drive is looked at while the box is up.
inline constexpr uint32_t kInsertDiscPollMs = 2500;
// A unit counts as gone only when it does not say who it is this many times
// running, this far apart: one loading a disc may refuse or stall a single
// command, which is no reason to end the write.
inline constexpr int kSilentAsksForGone = 3;
inline constexpr uint32_t kSilentAskSpacingMs = 500;
// Looks in one wait that find the unit still spinning a disc up before the
// disc is taken for one that cannot be read (a unit never ready with it).
inline constexpr int kMostNotYetLooks = 3;

// The disc object of what is in the recorder now: attached when the medium
// could be read, else a detached one (never null unless the engine is out of
// memory).
zelk::Ref<zelk::ICD> GetInsertedDisc(zelk::IRecorder* recorder);

class InsertDiscWaiter {
 public:
  // The disc found, with a reference of its own, or null when the user
  // cancelled or there was no recorder; recorderGone: null because the
  // recorder does not answer any more (unplugged, switched off).
  using Done = std::function<void(zelk::Ref<zelk::ICD> disc, bool recorderGone)>;

  // detection: what the engine said while the thread looked at the drive.
  InsertDiscWaiter(IUiQueue& ui, IInsertDiscView& view, IDiscDetection& detection)
      : ui_(ui), view_(view), detection_(detection) {}
  // Tells a running wait to stop and waits for its thread, whose engine
  // calls are bounded.
  ~InsertDiscWaiter();
  InsertDiscWaiter(const InsertDiscWaiter&) = delete;
  InsertDiscWaiter& operator=(const InsertDiscWaiter&) = delete;

  // On the window thread. held: the disc planned on before (kept when the
  // medium is still the same), or null. trayOpened: the tray is not opened
  // (the caller knows it is open already). message: the box's text; a %s in
  // it is filled with the recorder's vendor and product on the thread. done
  // runs on the window thread once the thread has ended. False when a wait
  // is running already.
  bool Start(zelk::Ref<zelk::IRecorder> recorder, zelk::Ref<zelk::ICD> held, bool trayOpened,
             std::string message, Done done);
  // The box's Cancel: the box closes at once, the thread stops within one
  // slice of its wait (or after the engine call it is in), then done(null).
  void Cancel();

 private:
  struct Result {
    zelk::Ref<zelk::ICD> disc;
    bool recorderGone = false;
  };
  // What one look at the drive found.
  enum class Look {
    kFits,          // the disc to write
    kUnfit,         // no disc, or one that cannot be written: the state says which
    kNotYet,        // the unit is still spinning a disc up
    kRecorderGone,  // the unit does not answer
  };

  // The thread's body.
  Result Wait(zelk::IRecorder* recorder, zelk::Ref<zelk::ICD> held, bool trayOpened,
              const std::string& message);
  // Whether the unit says who it is, asked again a few times when it does
  // not; `info` gets the answer.
  bool Answers(zelk::IRecorder* recorder, drivers::DeviceInfoRecord* info);
  // Posts a changed state.
  Look CheckDisc(zelk::IRecorder* recorder, zelk::Ref<zelk::ICD>& found, std::string& state);
  void Finished(Result result, Done done);

  IUiQueue& ui_;
  IInsertDiscView& view_;
  IDiscDetection& detection_;
  Lifeline lifeline_;
  CancelSignal cancel_;
  std::thread poller_;
  // The looking thread's own.
  int notYetLooks_ = 0;
  bool running_ = false;
  bool shown_ = false;
};

}  // namespace tesmond::pages
