/*
 * Passes abort flags and error resets down to the event sink and carries its messages up to
 * whichever status target is set, with mutex_ guarding that pointer.
 */
#include "wizard/app_page_bridge.h"

namespace tesmond {

zelk::Ref<zelk::IRecorder> AppWizardState::GetRecorder() {
  return zelk::Ref<zelk::IRecorder>::share(app_.GetRecorder());
}

void SinkWriteControl::SetStatusTarget(pages::IStatusTarget* target) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the windows are attached, so the first message finds its target; the lock ends
    // before the calls into the sink.
    target_ = target;
  }
  if (!sink_)
    return;
  ISinkWindow* window = target ? this : nullptr;
  sink_->SetLogWindow(window);
  sink_->SetDebugWindow(window);
  sink_->SetProgressWindow(window);
  sink_->SetBufferWindow(window);
}

void SinkWriteControl::SetWriteAbort(bool abort) {
  if (sink_)
    sink_->SetWriteAbort(abort);
}

void SinkWriteControl::SetPreparationAbort(bool abort) {
  if (sink_)
    sink_->SetPreparationAbort(abort);
}

void SinkWriteControl::ClearFirstError() {
  if (sink_)
    sink_->ClearFirstError();
}

void SinkWriteControl::PostText(uint32_t message, zelk::Ref<zelk::IString> text) {
  // Held through the target's call, so SetStatusTarget waits for a running post; a target calling
  // SetStatusTarget from here would deadlock.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!target_ || !text)
    return;
  std::string line(text->GetText(), text->GetLength());
  if (message == kMsgDebugLine)
    target_->PostDebugLine(std::move(line));
  else
    target_->PostStatusLine(std::move(line));
}

void SinkWriteControl::PostValue(uint32_t message, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!target_)
    return;
  if (message == kMsgBuffer)
    target_->PostBuffer(value);
  else
    target_->PostProgress(value);
}

}  // namespace tesmond
