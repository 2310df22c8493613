// The pages' view of one wizard run, made from the application object: its
// shared state, its settings, and the event sink's abort bytes, first error
// and status windows.
#pragma once

#include <mutex>

#include "wizard/core/engine_event_sink.h"
#include "wizard/core/tesmond_app.h"
#include "wizard/pages/status_target.h"
#include "wizard/pages/wizard_settings.h"
#include "wizard/pages/wizard_state.h"

namespace tesmond {

class AppWizardState final : public pages::IWizardState {
 public:
  explicit AppWizardState(CTesmondApp& app) : app_(app) {}
  std::string GetAppName() override { return app_.GetAppName(); }
  zelk::Ref<zelk::IManager> GetManager() override { return app_.GetManager(); }
  CPlaylist& GetPlaylist() override { return *app_.GetPlaylist(); }
  zelk::Ref<zelk::IRecorder> GetRecorder() override;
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

class AppWizardSettings final : public pages::IWizardSettings {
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

// The sink's windows lead to the page's status target; the sink calls them
// on engine threads, and a target once replaced is never called again.
class SinkWriteControl final : public pages::IWriteControl, private ISinkWindow {
 public:
  explicit SinkWriteControl(zelk::Ref<CEngineEventSink> sink) : sink_(std::move(sink)) {}
  ~SinkWriteControl() override { SetStatusTarget(nullptr); }
  SinkWriteControl(const SinkWriteControl&) = delete;
  SinkWriteControl& operator=(const SinkWriteControl&) = delete;

  void SetStatusTarget(pages::IStatusTarget* target) override;
  void SetWriteAbort(bool abort) override;
  void SetPreparationAbort(bool abort) override;
  int32_t GetFirstError() override { return sink_ ? sink_->GetFirstError() : 0; }
  void ClearFirstError() override;

 private:
  void PostText(uint32_t message, zelk::Ref<zelk::IString> text) override;
  void PostValue(uint32_t message, int32_t value) override;

  zelk::Ref<CEngineEventSink> sink_;
  std::mutex mutex_;
  pages::IStatusTarget* target_ = nullptr;
};

}  // namespace tesmond
