/*
 * Collects the recorders on a worker, merges them with the stored settings into one screen struct,
 * and hands that struct to the view after each change. OnSetActive either refills the page from an
 * earlier enumeration or starts one, whose completion sets recorders_ and cpu_. From there
 * FillRecorders picks the recorder, UpdateSpeeds builds its speed list and problem text, and
 * ApplyAuto overrides options in automatic mode. An index into screen_.speeds is also an index
 * into the selected recorder's speeds, which OnKillActive relies on when it stores the choice.
 */
#include "wizard/pages/write_options.h"

#include <cstring>
#include <memory>

#include "wizard/ui_text.h"

namespace tesmond::pages {
namespace {

constexpr const char* kSection = "WriteOptions";
// A speed list longer than this is not a speed list.
constexpr int kMaxSpeeds = 64;

// Stops at the first zero byte or at size, so a text that fills its array without a terminator is
// still read within bounds.
std::string Field(const char* text, size_t size) {
  return std::string(text, strnlen(text, size));
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// Identity, speeds and disc-at-once ability of one recorder; engine calls, so
// never on the window thread.
bool ReadRecorder(zelk::Ref<zelk::IRecorder> recorder, RecorderChoice* out) {
  drivers::DeviceInfoRecord info{};
  // Without an identity there is nothing to list or to store as the choice, so the recorder is
  // dropped. Unreadable capabilities below are different: they keep it in the list.
  if (!recorder || !recorder->GetDeviceInfo(&info))
    return false;
  out->hostAdapter = info.hostAdapter;
  out->target = info.target;
  const std::string product = Field(info.vendorProduct, sizeof info.vendorProduct);
  out->label =
      FormatUiText("[%d:%d] %s", {int64_t{info.hostAdapter}, int64_t{info.target}, product});
  out->name = TrimRight(product);
  drivers::WriterCapsRecord caps{};
  out->capsRead = recorder->GetWriterCaps(&caps);
  // The list ends at a zero entry or after kMaxSpeeds entries, and negative entries are skipped:
  // 4, 8, 0 gives the speeds 4 and 8.
  if (out->capsRead && caps.writeSpeeds) {
    for (int i = 0; i < kMaxSpeeds && caps.writeSpeeds[i] != 0; ++i) {
      if (caps.writeSpeeds[i] > 0)
        out->speeds.push_back(caps.writeSpeeds[i]);
    }
  }
  out->daoSupported = out->capsRead && caps.daoSupported != 0;
  // Moved last, because the calls above still go through this reference.
  out->recorder = std::move(recorder);
  return true;
}

}  // namespace

// A family 5 processor at 400 MHz gives 400 / 150 = 2; a family 6 one at 1000 MHz gives 32000 /
// 1000 = 32. The result stays within 1 to 1000, so a zeroed record gives 1.
int32_t AutoSpeed(const zelk::CpuInfoRecord& cpu) {
  // Older processors manage one speed step per 150 MHz, newer ones 0.032 per
  // MHz; integer arithmetic gives the same truncated factors.
  const uint64_t mhz = cpu.mhz;
  const uint64_t speed = cpu.family < 6 ? mhz / 150 : mhz * 32 / 1000;
  return speed < 1 ? 1 : static_cast<int32_t>(speed > 1000 ? 1000 : speed);
}

WriteOptionsPresenter::WriteOptionsPresenter(IUiQueue& ui, IWriteOptionsView& view,
                                             IFrameControl& frame, IWizardState& state,
                                             IWizardSettings& settings)
    : view_(view), frame_(frame), state_(state), settings_(settings), pleaseWait_(ui, view) {
  screen_.title =
      state_.GetAppName() + ": " + UiText("CWriteOptionsDlg.PartOfWindowTitle", "Write Options");
  screen_.writerLabel = UiText("CWriteOptionsDlg.WriterDesc", "CD Recorder:");
  screen_.speedLabel = UiText("CWriteOptionDlg.WriteSpeedDesc", "Recording Speed:");
  screen_.bufferDataText =
      UiText("CWriteOptionsDlg.BufferData",
             "Copy all data to hard disk image first (slower, but can prevent write errors)");
  screen_.daoText = UiText("CWriteOptionsDlg.DiscAtOnce",
                           "Burn CD in Disk At Once mode (prevents pauses between tracks)");
  screen_.simulationText =
      UiText("CWriteOptionsDlg.Simulation",
             "Simulate recording before burning. (This will double the time, use for testing.)");
  screen_.autoOptionsText = UiText("CWriteOptionsDlg.AutoOptions",
                                   "Determine advanced options and write speed automatically.");
  screen_.advancedText = UiText("CWriteOptionsDlg.AdvancedOptionsDesc", "Advanced Options:");
}

// The stored options are read again on each activation, so changes made before going Back, which
// stores nothing, are dropped. With nothing stored, disc-at-once and automatic mode start on,
// simulation and caching off.
void WriteOptionsPresenter::OnSetActive() {
  active_ = true;
  screen_.dao = settings_.GetInt(kSection, "Dao", 1) != 0;
  screen_.simulation = settings_.GetInt(kSection, "Simulation", 0) != 0;
  screen_.bufferData = settings_.GetInt(kSection, "BufferData", 0) != 0;
  screen_.autoOptions = settings_.GetInt(kSection, "AutoOptions", 1) != 0;
  frame_.SetHelpTopic("#300");
  frame_.ShowButtons(kButtonExit | kButtonBack | kButtonNext);
  frame_.SetButtonText(kButtonNext, UiText("WriteOptionsDlg.WriteCD", "Write CD >"));
  frame_.EnableButton(kButtonNext, true);
  frame_.EnableButton(kButtonBack, true);
  frame_.EnableButton(kButtonExit, true);
  // The list from the first enumeration is reused; only the selection and speeds are worked out
  // again.
  if (enumerated_) {
    FillRecorders();
    return;
  }
  // No recorder is known yet, so this only sets which controls are enabled; speed and caching are
  // chosen once the list arrives.
  ApplyAuto();
  Render();
  StartEnumeration();
}

void WriteOptionsPresenter::StartEnumeration() {
  // Coming back while the worker still runs must not start a second one: the completion of the
  // first finds active_ set and fills the page.
  if (enumerating_)
    return;
  enumerating_ = true;
  // The worker writes only to this shared record and not to the presenter's members, which the
  // completion fills from it.
  auto found = std::make_shared<Found>();
  zelk::Ref<zelk::IManager> manager = state_.GetManager();
  pleaseWait_.Run(
      UiText("CWriteOptionsDlg.PleaseMessage", "Please wait ...\n\nEnumerating Drives"),
      kEnumerateDelayMs, false,
      [found, manager](const CancelSignal&) {
        // The record then stays empty, and the page behaves as if no recorder was found.
        if (!manager)
          return;
        manager->EnumerateDevices();
        const int32_t count = manager->GetRecorderCount();
        for (int32_t i = 0; i < count; ++i) {
          RecorderChoice choice;
          if (ReadRecorder(zelk::adopt(manager->GetRecorder(i)), &choice))
            found->recorders.push_back(std::move(choice));
        }
        manager->GetCpuInfo(&found->cpu);
      },
      [this, found] {
        // Both flags must change before FillRecorders: UpdateSpeeds gives the no-recorder text
        // only when enumerated_ is set.
        enumerating_ = false;
        enumerated_ = true;
        recorders_ = std::move(found->recorders);
        cpu_ = found->cpu;
        // A user who went Back meanwhile gets the list, and the question
        // when there is none, on coming back, not over another page.
        if (active_)
          FillRecorders();
      });
}

// Selects the recorder with the stored host and target, else the first, or -1 for an empty list.
// With recorders at 0:1 and 1:4, a stored 1 and 4 selects index 1.
void WriteOptionsPresenter::FillRecorders() {
  const int32_t host = settings_.GetInt(kSection, "Host", -1);
  const int32_t tid = settings_.GetInt(kSection, "Tid", -1);
  screen_.recorders.clear();
  screen_.recorder = recorders_.empty() ? -1 : 0;
  for (size_t i = 0; i < recorders_.size(); ++i) {
    screen_.recorders.push_back(recorders_[i].label);
    if (recorders_[i].hostAdapter == host && recorders_[i].target == tid)
      screen_.recorder = static_cast<int>(i);
  }
  UpdateSpeeds();
  Render();
  // Asked after Render, so the page already shows its problem text behind the question.
  if (recorders_.empty() &&
      view_.AskYesNo(UiText("CWriteOptionsDlg.NoCDWriterFound",
                            "No compatible CD recorder found. Do you want to contact our "
                            "support team?"),
                     false)) {
    // The user has just agreed to the contact, so the report is told not to ask again.
    state_.SendReport(false, UiText("CWriteOptionsDlg.SupportQuestion",
                                    "Please send me a driver for my cd recorder"));
  }
}

// The pointer goes into recorders_ and is valid only until that vector is replaced. The test for a
// negative index comes before the cast, which would turn -1 into a huge value.
const RecorderChoice* WriteOptionsPresenter::Selected() const {
  if (screen_.recorder < 0 || static_cast<size_t>(screen_.recorder) >= recorders_.size())
    return nullptr;
  return &recorders_[static_cast<size_t>(screen_.recorder)];
}

// Later steps override earlier ones: the last listed speed is preselected, then the stored speed
// if offered, then the automatic one. In manual mode, 4, 8, 16 with a stored 8 selects index 1; a
// stored 12 leaves index 2.
void WriteOptionsPresenter::UpdateSpeeds() {
  const RecorderChoice* choice = Selected();
  screen_.speeds.clear();
  screen_.speed = -1;
  screen_.problem.clear();
  if (!choice) {
    // Nothing can be written without a recorder: the page says so, and so
    // does Next, instead of ignoring the click.
    if (enumerated_)
      screen_.problem = UiText("CWriteOptionsDlg.NoRecorder",
                               "No CD recorder was found, so no CD can be written. Connect a CD "
                               "recorder and start again.");
    // Still needed without a recorder, since it sets the enabled flags and locks disc-at-once.
    ApplyAuto();
    return;
  }
  const int32_t last = settings_.GetInt(kSection, "WriteSpeed", -1);
  for (size_t i = 0; i < choice->speeds.size(); ++i) {
    screen_.speeds.push_back(FormatUiText("%dx", {int64_t{choice->speeds[i]}}));
    screen_.speed = static_cast<int>(i);
  }
  for (size_t i = 0; i < choice->speeds.size(); ++i) {
    if (choice->speeds[i] == last)
      screen_.speed = static_cast<int>(i);
  }
  // A recorder that cannot tell its speeds cannot be given one: it stays
  // listed, with the reason, and cannot be chosen.
  if (!choice->capsRead) {
    screen_.problem = FormatUiText(UiText("CWriteOptionsDlg.CapabilitiesUnreadable",
                                          "The capabilities of the CD recorder %s could not be "
                                          "read. Please choose another CD recorder."),
                                   {choice->name});
  } else if (choice->speeds.empty()) {
    screen_.problem = FormatUiText(UiText("CWriteOptionsDlg.NoWriteSpeeds",
                                          "The CD recorder %s does not offer any recording speed. "
                                          "Please choose another CD recorder."),
                                   {choice->name});
  }
  ApplyAuto();
  // Automatic mode has already set this option from the recorder's ability; in manual mode a
  // stored tick must not survive on a recorder that lacks it.
  if (!screen_.autoOptions && !choice->daoSupported)
    screen_.dao = false;
}

void WriteOptionsPresenter::ApplyAuto() {
  const RecorderChoice* choice = Selected();
  const bool daoSupported = choice && choice->daoSupported;
  screen_.bufferDataEnabled = !screen_.autoOptions;
  screen_.speedsEnabled = !screen_.autoOptions;
  screen_.daoEnabled = !screen_.autoOptions && daoSupported;
  // Manual mode leaves the values as they are; only the enabled flags above change.
  if (!screen_.autoOptions || !choice)
    return;
  const int32_t speed = AutoSpeed(cpu_);
  // Takes the last entry that does not exceed the automatic speed: 4, 8, 16 with 10 selects index
  // 1. If every entry exceeds it, the first one stays selected.
  if (!choice->speeds.empty()) {
    screen_.speed = 0;
    for (size_t i = 0; i < choice->speeds.size(); ++i) {
      if (choice->speeds[i] <= speed)
        screen_.speed = static_cast<int>(i);
    }
  }
  // A family 5 processor at 400 MHz gets speed 2 and caches the tracks first; at 450 MHz it gets 3
  // and does not.
  screen_.bufferData = speed < 3;
  screen_.dao = daoSupported;
}

// The speed picked for the previous recorder is not carried over; UpdateSpeeds starts again from
// the stored one.
void WriteOptionsPresenter::OnRecorderSelected(int index) {
  if (index < 0 || static_cast<size_t>(index) >= recorders_.size())
    return;
  screen_.recorder = index;
  UpdateSpeeds();
  Render();
}

void WriteOptionsPresenter::OnSpeedSelected(int index) {
  if (index < 0 || static_cast<size_t>(index) >= screen_.speeds.size())
    return;
  screen_.speed = index;
  Render();
}

// Changes only the screen state; the settings are written when the page is left forward.
void WriteOptionsPresenter::OnOptionChanged(WriteOption option, bool checked) {
  switch (option) {
    case WriteOption::kDao:
      screen_.dao = checked;
      break;
    case WriteOption::kSimulation:
      screen_.simulation = checked;
      break;
    case WriteOption::kBufferData:
      screen_.bufferData = checked;
      break;
  }
  Render();
}

// Switching automatic mode off unlocks the controls and keeps the automatic values as the starting
// point.
void WriteOptionsPresenter::OnAutoOptionsClicked(bool checked) {
  screen_.autoOptions = checked;
  ApplyAuto();
  Render();
}

// Going back is allowed even during enumeration and stores nothing. Going forward needs a finished
// enumeration and a recorder without a problem text.
bool WriteOptionsPresenter::OnKillActive(bool forward) {
  if (!forward) {
    active_ = false;
    return true;
  }
  const RecorderChoice* choice = Selected();
  // Tested before the problem text, which is still empty while the drives are being enumerated and
  // would give an empty box.
  if (enumerating_)
    return false;
  if (!choice || !screen_.problem.empty() || screen_.speed < 0) {
    view_.ShowMessage(BoxIcon::kExclamation, screen_.problem);
    return false;
  }
  state_.SetRecorder(choice->recorder.get());
  zelk::WriteSettings& write = state_.GetWriteSettings();
  // Reset first, so that no field keeps a value from an earlier pass through the page.
  write = zelk::WriteSettings{};
  write.bufferSize = kBufferSize;
  write.speed = static_cast<uint32_t>(choice->speeds[static_cast<size_t>(screen_.speed)]);
  write.simulation = screen_.simulation ? 1 : 0;
  write.dao = screen_.dao ? 1 : 0;
  write.noEject = 0;
  settings_.SetInt(kSection, "Host", choice->hostAdapter);
  settings_.SetInt(kSection, "Tid", choice->target);
  settings_.SetInt(kSection, "Dao", screen_.dao ? 1 : 0);
  settings_.SetInt(kSection, "Simulation", screen_.simulation ? 1 : 0);
  settings_.SetInt(kSection, "BufferData", screen_.bufferData ? 1 : 0);
  // Stored as the speed factor, not the list index, so it can be matched against another
  // recorder's list.
  settings_.SetInt(kSection, "WriteSpeed", static_cast<int32_t>(write.speed));
  settings_.SetInt(kSection, "AutoOptions", screen_.autoOptions ? 1 : 0);
  // Caching goes through the state and not the write settings; the preparation thread reads it
  // there.
  state_.SetBufferData(screen_.bufferData);
  active_ = false;
  return true;
}

}  // namespace tesmond::pages
