// The disc contents object and the descriptor entry that reads it with the
// MMC commands, whatever the recorder's own dialect.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/drivers/driver_handle.h"
#include "engine/drivers/helpers_mmc.h"
#include "zelk/idisc_contents.h"
#include "zelk/object_impl.h"

namespace drivers {

// Every part as read, or none. The counts are the entries behind each
// part's header, never more than the part holds.
struct DiscContentsParts {
  std::optional<ByteBlock> discInformation;
  std::optional<ByteBlock> sessionInfo;
  int32_t pmaCount = 0;
  std::optional<ByteBlock> pma;
  int32_t tocCount = 0;
  std::optional<ByteBlock> toc;
  int32_t trackInfoCount = 0;
  std::optional<ByteBlock> trackInfo;
  int32_t freeBlocks = 0;
  int32_t fullTocCount = 0;
  std::optional<ByteBlock> fullToc;
};

class MmcDiscContents final : public zelk::Object<zelk::IDiscContents, zelk::kIdDiscContents> {
 public:
  explicit MmcDiscContents(DiscContentsParts parts) : parts_(std::move(parts)) {}

  // The count as it was before the increment, as the disc model expects.
  int32_t AddRef() override { return Object::AddRef() - 1; }

  zelk::IDiscContents* Clone() override;
  bool AllocPart(int32_t kind, int32_t count) override;
  uint8_t* GetDiscInformation() override { return Bytes(parts_.discInformation); }
  uint8_t* GetSessionInfo() override { return Bytes(parts_.sessionInfo); }
  int32_t GetPmaCount() override { return parts_.pmaCount; }
  uint8_t* GetPma() override { return Bytes(parts_.pma); }
  int32_t GetTocCount() override { return parts_.tocCount; }
  uint8_t* GetToc() override { return Bytes(parts_.toc); }
  int32_t GetTrackInfoCount() override { return parts_.trackInfoCount; }
  uint8_t* GetTrackInfo() override { return Bytes(parts_.trackInfo); }
  int32_t GetFreeBlocks() override { return parts_.freeBlocks; }
  int32_t GetFullTocCount() override { return parts_.fullTocCount; }
  uint8_t* GetFullToc() override { return Bytes(parts_.fullToc); }

  const DiscContentsParts& parts() const { return parts_; }

 private:
  static uint8_t* Bytes(std::optional<ByteBlock>& part) { return part ? part->data() : nullptr; }

  DiscContentsParts parts_;
};

// Everything the unit tells about the inserted disc, read with the MMC
// commands whatever the unit's own dialect. Null when the unit is not ready;
// otherwise the parts that could be read. A unit still becoming ready when
// the wait for it ends is reported as not detected in the progress phase
// (not yet), one without a disc or not answering in the failed phase.
zelk::IDiscContents* ReadMmcDiscContents(DriverHandle* handle);
// Entry 15 of the four recorder descriptors.
zelk::IDiscContents* ReadDiscContents(DriverHandle* handle);

}  // namespace drivers
