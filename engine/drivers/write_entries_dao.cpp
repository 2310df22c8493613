// Disc-at-once: the session's layout goes to the unit's own preparation
// before the blocks and to its own end after them; the model class turns it
// into its dialect (cue sheet, raw sub-channel).

#include <memory>

#include "engine/devlib/cw_config.h"
#include "engine/drivers/device_layout.h"
#include "engine/drivers/drv_cwtools.h"
#include "engine/drivers/helpers_mmccw.h"
#include "engine/drivers/write_entries.h"
#include "engine/messages/report.h"
#include "zelk/write_settings.h"

namespace drivers {
namespace {

constexpr const char* kFile = "engine/drivers/write_entries_dao";

}  // namespace

bool PrepareDiscAtOnce(DriverHandle* handle, zelk::ISession* session,
                       const zelk::WriteSettings* settings) {
  if (!handle || !handle->device)
    return false;
  const auto layout = std::make_unique<devlib::CwLayout>();
  if (!BuildCwLayout(handle, session, *layout))
    return false;
  if (!settings) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  auto lock = LockUnit(handle);
  devlib::ScsiDevice& device = *handle->device;
  devlib::CwConfig config;
  if (!ConfigAccepted(handle, device.GetConfig(0, config), __LINE__, kFile))
    return false;
  const zelk::Ref<zelk::ITrack> first = zelk::adopt(session->GetTrack(0));
  if (!first) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  config.blockSize = static_cast<uint16_t>(first->GetBlockSize());
  if (!ConfigAccepted(handle, device.SetConfig(config, 0), __LINE__, kFile))
    return false;
  device.ClearErrorText();
  const bool prepared = device.PrepareDAO(*layout, 0);
  PostLocation(handle, __LINE__, kFile);
  PostErrorTextReport(handle);
  // A class that refuses the layout itself, before any command (more tracks
  // than its unit's track list carries), leaves no sense data that says
  // why; its own words are the only reason the user can be given.
  if (!prepared && !SenseTriple(handle) && !device.GetErrorText().empty())
    zelk::ReportText(handle->messageSource, zelk::Operation::Write, zelk::Phase::Failed,
                     zelk::kMsgCouldNotWrite, device.GetErrorText());
  return prepared;
}

bool EndDiscAtOnce(DriverHandle* handle, zelk::ISession* session) {
  if (!handle || !handle->device)
    return false;
  const auto layout = std::make_unique<devlib::CwLayout>();
  if (!BuildCwLayout(handle, session, *layout))
    return false;
  auto lock = LockUnit(handle);
  if (handle->device->EndDAO(*layout))
    return true;
  // The write process does not look at this result, and a session the unit
  // did not close leaves a disc that no player reads.
  ReportUnconsultedFailure(handle, __LINE__, kFile);
  return false;
}

}  // namespace drivers
