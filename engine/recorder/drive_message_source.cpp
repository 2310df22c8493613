// The drive as the sender of its unit's reports: five kind filters of its
// own, everything else forwarded to the manager's hub with the drive as
// sender, so the client's sink learns which recorder spoke.
#include "engine/core/value_bag.h"
#include "engine/recorder/drive.h"

namespace zelk {
namespace {

bool KnownKind(MessageKind kind) {
  const auto index = static_cast<int32_t>(kind);
  return index >= 0 && index < kMessageKindCount;
}

}  // namespace

void Drive::SetKindFiltered(MessageKind kind, bool filtered) {
  if (KnownKind(kind))
    filters_[static_cast<size_t>(kind)].store(filtered, std::memory_order_relaxed);
}

bool Drive::IsKindFiltered(MessageKind kind) {
  return KnownKind(kind) && filters_[static_cast<size_t>(kind)].load(std::memory_order_relaxed);
}

bool Drive::IsMessageFiltered(int32_t code) {
  return IsKindFiltered(hub_->GetMessageKind(code));
}

void Drive::ReportMessage(Operation op, Phase phase, int32_t code, IValueBag* params) {
  if (!IsMessageFiltered(code))
    hub_->ReportMessage(source(), op, phase, code, params);
}

void Drive::ReportProgress(ProgressKind kind, int32_t value) {
  hub_->ReportProgress(source(), kind, value);
}

void Drive::ReportBuffer(int32_t kind, int32_t value) {
  hub_->ReportBuffer(source(), kind, value);
}

bool Drive::QueryAbort(ProgressKind kind) {
  return hub_->QueryAbort(source(), kind);
}

IValueBag* Drive::CreateParams() {
  return MakeValueBag().detach();
}

}  // namespace zelk
