// The MMC commands that read what is on a disc and that read and prepare mode
// pages, for every recorder descriptor whatever the unit's own dialect. Each
// takes the driver handle first, sends through ExecuteCdb, copies the answer
// out of the transfer buffer into a block the caller owns and reports a
// failure with a location and an error-text report. On failure nothing is
// handed out: the caller's block and count stay as they were.
//
// Lengths and entry counts in a unit's answer are never trusted beyond the
// bytes that were asked for: a unit that announces more than it sent gives
// only the entries that arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/drivers/driver_handle.h"

namespace zelk {
class ISession;
}

namespace drivers {

using ByteBlock = std::vector<uint8_t>;

inline constexpr size_t kDiscInformationBytes = 35;
inline constexpr size_t kSessionInfoBytes = 12;
inline constexpr size_t kTrackInformationBytes = 34;
inline constexpr size_t kTocHeaderBytes = 4;
inline constexpr size_t kTocEntryBytes = 8;
// PMA and full TOC entries.
inline constexpr size_t kFullTocEntryBytes = 11;
inline constexpr size_t kModeHeaderBytes = 8;

enum TocFormat : uint8_t {
  kTocFormatToc = 0,
  kTocFormatSessionInfo = 1,
  kTocFormatFullToc = 2,
  kTocFormatPma = 3,
};

enum class TrackAddressType : uint8_t { kBlockAddress = 0, kTrackNumber = 1 };
// READ TRACK INFORMATION by number 0xFF: the invisible track, where the next
// track goes.
inline constexpr uint32_t kInvisibleTrack = 0xFF;

// The 35 bytes with bytes 9, 10, 11 and 32 zeroed: what is left identifies
// the disc.
bool ReadDiscInformation(DriverHandle* handle, ByteBlock& out);
bool ReadSessionInfo(DriverHandle* handle, ByteBlock& out);
// On failure the record is zeroed.
bool ReadTrackInformation(DriverHandle* handle, uint32_t address, TrackAddressType type,
                          std::span<uint8_t, kTrackInformationBytes> record);

// The whole answer of a READ TOC format (header first) and the number of
// entries of entrySize bytes behind the header.
bool ReadTocFormat(DriverHandle* handle, uint8_t format, size_t entrySize, ByteBlock& out,
                   int32_t& count);
bool ReadToc(DriverHandle* handle, ByteBlock& out, int32_t& count);
bool ReadPma(DriverHandle* handle, ByteBlock& out, int32_t& count);
bool ReadFullToc(DriverHandle* handle, ByteBlock& out, int32_t& count);

// The mode data of one page (header, block descriptors, pages); pageByte
// carries the page control bits, subpage -1 means none. The block's size is
// the length handed out.
bool ModeSense10(DriverHandle* handle, uint8_t pageByte, int32_t subpage, ByteBlock& out);
// The page of that code inside mode data, from its page-code byte, cut to
// the bytes the mode data holds. The subpage is not compared.
bool FindModePage(DriverHandle* handle, std::span<uint8_t> modeData, int32_t pageCode,
                  int32_t subpage, std::span<uint8_t>& page);
// Mode data as MODE SELECT(10) takes it back: medium type 0, the page's
// parameters-saveable bit cleared.
void PrepareModeSelect(DriverHandle* handle, std::span<uint8_t> modeData, int32_t pageCode,
                       int32_t subpage);

// Page 05 through the descriptor's ModeSense and ModeSelect entries. Set
// copies the caller's bytes over the start of the page the unit reports now,
// never more than that page holds.
bool GetWriteParametersPage(DriverHandle* handle, ByteBlock& out);
bool SetWriteParametersPage(DriverHandle* handle, std::span<const uint8_t> page);

// Closes the session without the immediate bit, then waits for the unit.
bool CloseSessionCommand(DriverHandle* handle, zelk::ISession* session);
// Up to four READ DISC INFORMATION, sleeping a quarter of timeoutMs between
// the later ones; true at the first that succeeds.
bool PollDiscInformation(DriverHandle* handle, uint32_t timeoutMs);

}  // namespace drivers
