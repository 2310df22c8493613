// The write options page: recorder, speed, and the options simulation,
// disc-at-once, caching every track first and choosing those automatically.
// The drives are enumerated once per page object, on a thread of its own
// behind the please-wait box; each recorder's identity and speeds are read
// there too, so nothing on the window thread waits for a drive. Leaving the
// page forward stores the choice in the settings and the wizard's state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wizard/pages/frame_control.h"
#include "wizard/pages/message_boxes.h"
#include "wizard/pages/please_wait.h"
#include "wizard/pages/wizard_settings.h"
#include "wizard/pages/wizard_state.h"
#include "zelk/cpu_info.h"

namespace tesmond::pages {

// Everything the page shows; the view draws it as it stands.
struct WriteOptionsScreen {
  std::string title;
  std::string writerLabel;
  std::string speedLabel;
  std::string bufferDataText;
  std::string daoText;
  std::string simulationText;
  std::string autoOptionsText;
  std::string advancedText;

  std::vector<std::string> recorders;
  int recorder = -1;
  std::vector<std::string> speeds;
  int speed = -1;
  bool dao = false;
  bool simulation = false;
  bool bufferData = false;
  bool autoOptions = false;
  bool daoEnabled = false;
  bool bufferDataEnabled = false;
  bool speedsEnabled = false;
  // Why the selected recorder cannot write; empty when it can.
  std::string problem;
};

class IWriteOptionsView : public IMessageBoxes, public IPleaseWaitView {
 public:
  virtual void Render(const WriteOptionsScreen& screen) = 0;
};

enum class WriteOption { kDao, kSimulation, kBufferData };

// One recorder as enumeration found it.
struct RecorderChoice {
  zelk::Ref<zelk::IRecorder> recorder;
  int hostAdapter = 0;
  int target = 0;
  std::string label;            // "[host:target] vendor product"
  std::string name;             // vendor and product
  bool capsRead = false;        // GetWriterCaps answered
  std::vector<int32_t> speeds;  // the factors offered, in the unit's order
  bool daoSupported = false;
};

// The automatic write speed for a processor.
int32_t AutoSpeed(const zelk::CpuInfoRecord& cpu);

class WriteOptionsPresenter {
 public:
  static constexpr uint32_t kBufferSize = 16777216;
  static constexpr uint32_t kEnumerateDelayMs = 1500;

  WriteOptionsPresenter(IUiQueue& ui, IWriteOptionsView& view, IFrameControl& frame,
                        IWizardState& state, IWizardSettings& settings);

  void OnSetActive();
  // Forward: false keeps the page (still enumerating, no usable recorder).
  bool OnKillActive(bool forward);
  void OnRecorderSelected(int index);
  void OnSpeedSelected(int index);
  void OnOptionChanged(WriteOption option, bool checked);
  void OnAutoOptionsClicked(bool checked);

  const WriteOptionsScreen& screen() const { return screen_; }
  bool IsEnumerating() const { return enumerating_; }

 private:
  struct Found {
    std::vector<RecorderChoice> recorders;
    zelk::CpuInfoRecord cpu{};
  };
  void StartEnumeration();
  void FillRecorders();
  void UpdateSpeeds();
  void ApplyAuto();
  const RecorderChoice* Selected() const;
  void Render() { view_.Render(screen_); }

  IWriteOptionsView& view_;
  IFrameControl& frame_;
  IWizardState& state_;
  IWizardSettings& settings_;
  PleaseWait pleaseWait_;
  WriteOptionsScreen screen_;
  std::vector<RecorderChoice> recorders_;
  zelk::CpuInfoRecord cpu_{};
  bool enumerated_ = false;
  bool enumerating_ = false;
  bool active_ = false;  // the frame shows this page
};

}  // namespace tesmond::pages
