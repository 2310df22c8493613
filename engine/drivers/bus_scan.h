// What the engine's drive enumeration asks of the bus: how many host
// adapters, how many targets each is worth scanning, and the identity of the
// unit at a target. Each call first makes sure the process-wide ASPI view is
// initialised, retrying on the next call while that fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/devlib/scsi_target.h"

namespace drivers {

// 0 when the ASPI layer cannot be used.
uint16_t GetHostAdapterCountChecked();
// The number of targets to scan; 0 when the layer or the adapter fails.
uint16_t GetHostAdapterMaxTargets(uint16_t hostAdapter);

inline constexpr size_t kTargetInquiryTextSize = 25;
// Vendor and product of the unit's inquiry data, at most 24 characters, NUL
// padded; CD units' trailing blanks cut.
bool GetTargetInquiryText(uint16_t hostAdapter, uint16_t target,
                          char (&text)[kTargetInquiryTextSize]);
// Inquiry byte 0 of the unit, -1 when none answers.
int GetTargetDeviceType(uint16_t hostAdapter, uint16_t target);
// Both of the above from one look at the unit, so that a scan asks each unit
// for its inquiry data once before its driver opens it; false, with the type
// -1, when none answers.
bool ProbeTarget(uint16_t hostAdapter, uint16_t target, int& deviceType,
                 char (&text)[kTargetInquiryTextSize]);

// A unit opened only to read its inquiry data: no driver number looked up, no
// file or setting touched.
class InquiryDevice final : public devlib::ScsiTarget {
 public:
  InquiryDevice();
  bool IdentifyDevice() override;
};

}  // namespace drivers
