// One mode page as MODE SENSE(10) returned it, made by the ModeSense entry
// and consumed by the ModeSelect entry.
#pragma once

#include <cstdint>
#include <vector>

#include "zelk/idisc_contents.h"
#include "zelk/object_impl.h"

namespace drivers {

class MmcModePage final : public zelk::Object<zelk::IModePage, zelk::kIdModePage> {
 public:
  // The data starts zeroed; the maker copies the page into it.
  MmcModePage(uint32_t length, int32_t pageCode, int32_t subpageCode);

  uint8_t* GetData() override { return data_.data(); }
  uint32_t GetLength() override { return static_cast<uint32_t>(data_.size()); }
  int32_t GetPageCode() override { return pageCode_; }
  int32_t GetSubpageCode() override { return subpageCode_; }

 private:
  int32_t pageCode_;
  int32_t subpageCode_;
  std::vector<uint8_t> data_;
};

// Null when the object cannot be made.
zelk::Ref<zelk::IModePage> MakeModePage(uint32_t length, int32_t pageCode, int32_t subpageCode);

}  // namespace drivers
