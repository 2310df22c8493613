// What the pages share through the wizard's application object for one run:
// the playlist, the engine manager, the chosen recorder, the disc being
// written, the write settings and the caching choice, and the way to the
// problem report. The window thread writes the recorder, the settings and the
// caching choice; the preparation and write threads read them while they run.
#pragma once

#include <string>

#include "wizard/playlist.h"
#include "zelk/idisc.h"
#include "zelk/imanager.h"
#include "zelk/irecorder.h"
#include "zelk/write_settings.h"

namespace tesmond::pages {

class IWizardState {
 public:
  virtual ~IWizardState() = default;
  virtual std::string GetAppName() = 0;
  virtual zelk::Ref<zelk::IManager> GetManager() = 0;
  virtual CPlaylist& GetPlaylist() = 0;
  virtual zelk::Ref<zelk::IRecorder> GetRecorder() = 0;
  virtual void SetRecorder(zelk::IRecorder* recorder) = 0;
  virtual zelk::Ref<zelk::ICD> GetDisc() = 0;
  virtual void SetDisc(zelk::ICD* disc) = 0;
  virtual zelk::WriteSettings& GetWriteSettings() = 0;
  virtual bool GetBufferData() = 0;
  virtual void SetBufferData(bool bufferData) = 0;
  // The problem report: asks first when ask is set; thoughts prefill the
  // user's remarks.
  virtual void SendReport(bool ask, const std::string& thoughts) = 0;
};

}  // namespace tesmond::pages
