#include "wizard/pages/app_bindings.h"

namespace tesmond::pages {

void SinkWriteControl::SetStatusTarget(IStatusTarget* target) {
  // The sink calls its windows under its own lock: once these return, no
  // engine thread is inside PostText or PostValue any more.
  sink_->SetLogWindow(nullptr);
  sink_->SetDebugWindow(nullptr);
  sink_->SetProgressWindow(nullptr);
  sink_->SetBufferWindow(nullptr);
  target_ = target;
  if (!target)
    return;
  sink_->SetLogWindow(this, kMsgStatusLine);
  sink_->SetDebugWindow(this, kMsgDebugLine);
  sink_->SetProgressWindow(this, kMsgProgress);
  sink_->SetBufferWindow(this, kMsgBuffer);
}

void SinkWriteControl::PostText(uint32_t message, zelk::Ref<zelk::IString> text) {
  if (!target_ || !text)
    return;
  if (message == kMsgStatusLine)
    target_->PostStatusLine(text->GetText());
  else if (message == kMsgDebugLine)
    target_->PostDebugLine(text->GetText());
}

void SinkWriteControl::PostValue(uint32_t message, int32_t value) {
  if (!target_)
    return;
  if (message == kMsgProgress)
    target_->PostProgress(value);
  else if (message == kMsgBuffer)
    target_->PostBuffer(value);
}

}  // namespace tesmond::pages
