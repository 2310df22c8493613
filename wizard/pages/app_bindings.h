// The pages over the wizard's application object: its shared state, its
// settings, and its engine event sink as the status page's write control.
#pragma once

#include <mutex>

#include "wizard/core/engine_event_sink.h"
#include "wizard/core/tesmond_app.h"
#include "wizard/pages/status_target.h"
#include "wizard/pages/wizard_settings.h"
#include "wizard/pages/wizard_state.h"

namespace tesmond::pages {

class AppWizardState final : public IWizardState {
 public:
  explicit AppWizardState(CTesmondApp& app) : app_(app) {}

  std::string GetAppName() override { return app_.GetAppName(); }
  zelk::Ref<zelk::IManager> GetManager() override { return app_.GetManager(); }
  CPlaylist& GetPlaylist() override { return *app_.GetPlaylist(); }
  zelk::Ref<zelk::IRecorder> GetRecorder() override { return zelk::share(app_.GetRecorder()); }
  void SetRecorder(zelk::IRecorder* recorder) override { app_.SetRecorder(recorder); }
  zelk::Ref<zelk::ICD> GetDisc() override { return app_.GetDisc(); }
  void SetDisc(zelk::ICD* disc) override { app_.SetDisc(disc); }
  zelk::WriteSettings& GetWriteSettings() override { return app_.GetWriteSettings(); }
  bool GetBufferData() override { return app_.GetBufferData(); }
  void SetBufferData(bool bufferData) override { app_.SetBufferData(bufferData); }
  void SendReport(bool ask, const std::string& thoughts) override {
    app_.SendReport(ask, thoughts);
  }

 private:
  CTesmondApp& app_;
};

class AppWizardSettings final : public IWizardSettings {
 public:
  explicit AppWizardSettings(AppSettings& settings) : settings_(settings) {}

  int32_t GetInt(const char* section, const char* name, int32_t fallback) override {
    return settings_.ReadInt(section, name, fallback);
  }
  void SetInt(const char* section, const char* name, int32_t value) override {
    settings_.WriteInt(section, name, value);
  }

 private:
  AppSettings& settings_;
};

// The event sink's windows lead to the status page's target: status and
// debug lines, progress and buffer fill. Once SetStatusTarget has replaced a
// target, the sink never reaches the old one again.
class SinkWriteControl final : public IWriteControl, private ISinkWindow {
 public:
  explicit SinkWriteControl(zelk::Ref<CEngineEventSink> sink) : sink_(std::move(sink)) {}
  ~SinkWriteControl() override { SetStatusTarget(nullptr); }
  SinkWriteControl(const SinkWriteControl&) = delete;
  SinkWriteControl& operator=(const SinkWriteControl&) = delete;

  void SetStatusTarget(IStatusTarget* target) override;
  void SetWriteAbort(bool abort) override { sink_->SetWriteAbort(abort); }
  void SetPreparationAbort(bool abort) override { sink_->SetPreparationAbort(abort); }
  int32_t GetFirstError() override { return sink_->GetFirstError(); }
  void ClearFirstError() override { sink_->ClearFirstError(); }
  bool IsBecomingReady(zelk::IRecorder* recorder) override {
    return sink_->IsBecomingReady(recorder);
  }

 private:
  void PostText(uint32_t message, zelk::Ref<zelk::IString> text) override;
  void PostValue(uint32_t message, int32_t value) override;

  zelk::Ref<CEngineEventSink> sink_;
  // Read under the sink's window lock, written only while the sink's
  // windows are cleared.
  IStatusTarget* target_ = nullptr;
};

}  // namespace tesmond::pages
