#include "wizard/pages/insert_disc.h"

#include <cstring>
#include <utility>

#include "wizard/ui_text.h"

namespace tesmond::pages {

zelk::Ref<zelk::ICD> GetInsertedDisc(zelk::IRecorder* recorder) {
  zelk::Ref<zelk::ICD> created = zelk::adopt(recorder->CreateDisc(zelk::kCreateDiscKeepUnattached));
  return created.query<zelk::ICD>(zelk::kIdCD2);
}

InsertDiscWaiter::~InsertDiscWaiter() {
  cancel_.Set();
  if (poller_.joinable())
    poller_.join();
}

bool InsertDiscWaiter::Start(zelk::Ref<zelk::IRecorder> recorder, zelk::Ref<zelk::ICD> held,
                             bool trayOpened, std::string message, Done done) {
  if (running_)
    return false;
  if (poller_.joinable())
    poller_.join();
  running_ = true;
  shown_ = false;
  cancel_.Reset();
  const Lifeline::Token alive = lifeline_.token();
  poller_ =
      std::thread([this, alive, recorder = std::move(recorder), held = std::move(held), trayOpened,
                   message = std::move(message), done = std::move(done)]() mutable {
        Result result;
        if (recorder)
          result = Wait(recorder.get(), std::move(held), trayOpened, message);
        // The engine objects go on this thread; the window thread gets the disc.
        held.reset();
        recorder.reset();
        ui_.Post([this, alive, result = std::move(result), done = std::move(done)]() mutable {
          if (Lifeline::Alive(alive))
            Finished(std::move(result), std::move(done));
        });
      });
  return true;
}

void InsertDiscWaiter::Cancel() {
  if (!running_)
    return;
  cancel_.Set();
  if (shown_) {
    shown_ = false;
    view_.CloseInsertDisc();
  }
}

InsertDiscWaiter::Result InsertDiscWaiter::Wait(zelk::IRecorder* recorder,
                                                zelk::Ref<zelk::ICD> held, bool trayOpened,
                                                const std::string& text) {
  // The disc planned on is kept while the medium is the one it was read from.
  // A Cancel that came while the drive answered (a unit spinning up takes
  // seconds) still holds: the disc is not taken.
  if (held && !held->IsDiscChanged())
    return {cancel_.IsSet() ? nullptr : held};
  if (!held) {
    zelk::Ref<zelk::ICD> current = GetInsertedDisc(recorder);
    if (current && current->IsAttached() && current->IsEmpty())
      return {cancel_.IsSet() ? nullptr : current};
  }
  // A unit that does not even say who it is has left the bus: no box asks
  // for a disc that could not reach it.
  drivers::DeviceInfoRecord info{};
  if (!Answers(recorder, &info))
    return {nullptr, true};
  const std::string name(info.vendorProduct,
                         strnlen(info.vendorProduct, sizeof info.vendorProduct));
  const std::string message = FormatUiText(text, {name});
  const Lifeline::Token alive = lifeline_.token();
  ui_.Post([this, alive, message] {
    if (!Lifeline::Alive(alive) || cancel_.IsSet())
      return;
    shown_ = true;
    view_.ShowInsertDisc(UiText("CPleaseInsertDlg.WindowTitle", "Please insert CD"), message,
                         UiText("Global.CancelButton.", "&Cancel"));
  });
  zelk::Ref<zelk::ICD> found = std::move(held);
  std::string state;
  notYetLooks_ = 0;
  while (!cancel_.IsSet()) {
    switch (CheckDisc(recorder, found, state)) {
      case Look::kFits:
        return {cancel_.IsSet() ? nullptr : found};
      case Look::kRecorderGone:
        return {nullptr, true};
      case Look::kNotYet:
        // The disc just put in is still spinning up: opening the tray now
        // would throw it out again.
        break;
      case Look::kUnfit:
        if (!trayOpened) {
          // Once only: a user who pushed the tray back in without a disc is
          // not fought with.
          recorder->LockTray(false);
          recorder->OpenTray();
          trayOpened = true;
        }
        break;
    }
    if (cancel_.WaitFor(kInsertDiscPollMs))
      break;
  }
  return {};
}

InsertDiscWaiter::Look InsertDiscWaiter::CheckDisc(zelk::IRecorder* recorder,
                                                   zelk::Ref<zelk::ICD>& found,
                                                   std::string& state) {
  const std::string before = state;
  bool fits = false;
  zelk::Ref<zelk::ICD> current = GetInsertedDisc(recorder);
  if (!current || !current->IsAttached()) {
    // Not read: a unit spinning up tells so, and the state stays as it was,
    // for a while; a unit that does not answer at all is gone.
    if (detection_.IsBecomingReady(recorder) && ++notYetLooks_ <= kMostNotYetLooks)
      return Look::kNotYet;
    drivers::DeviceInfoRecord info{};
    if (!Answers(recorder, &info))
      return Look::kRecorderGone;
    state = UiText("CD.nodisc", "There is no CD in the drive.");
  } else if (current->IsEmpty()) {
    if (found) {
      fits = !found->IsDiscChanged();
      // The tracks are laid out on the disc they were prepared for; another
      // empty CD (another size or make) is not taken, and the box says why
      // instead of asking for the empty CD that is in the drive.
      if (!fits) {
        state = UiText("CD.otherdisc",
                       "The inserted CD is not the CD the recording was prepared for. Insert "
                       "that CD, or cancel and start the recording again.");
      }
    } else {
      found = current;
      fits = true;
    }
  } else if (current->IsFinalized()) {
    state = UiText("CD.completedisc", "The inserted CD is not writeable.");
  } else if (current->IsMultisession()) {
    state = UiText("CD.multisessiondisc", "The inserted CD is a multisession disc.");
  } else {
    // Tracks on an open disc: without a word of its own the box would ask
    // for an empty CD and not say what is wrong with this one.
    state = UiText("CD.notempty", "The inserted CD is not empty.");
  }
  current.reset();
  if (state != before) {
    const Lifeline::Token alive = lifeline_.token();
    ui_.Post([this, alive, state] {
      if (Lifeline::Alive(alive) && shown_)
        view_.SetInsertDiscState(state);
    });
  }
  return fits ? Look::kFits : Look::kUnfit;
}

bool InsertDiscWaiter::Answers(zelk::IRecorder* recorder, drivers::DeviceInfoRecord* info) {
  for (int ask = 1;; ++ask) {
    if (recorder->GetDeviceInfo(info))
      return true;
    // A Cancel ends the wait anyway; the unit is not called gone for it.
    if (ask == kSilentAsksForGone || cancel_.WaitFor(kSilentAskSpacingMs))
      return ask < kSilentAsksForGone;
  }
}

void InsertDiscWaiter::Finished(Result result, Done done) {
  if (poller_.joinable())
    poller_.join();
  running_ = false;
  if (shown_) {
    shown_ = false;
    view_.CloseInsertDisc();
  }
  // The user's Cancel is what ended the wait, whatever the drive did.
  if (cancel_.IsSet())
    result = {};
  if (done)
    done(std::move(result.disc), result.recorderGone);
}

}  // namespace tesmond::pages
