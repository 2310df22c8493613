/*
 * Keeps mode pages 01, 05 and 2A as the raw bytes a host sees, so that settings are read straight
 * out of them. The constructor builds them from the unit's configuration, and Get hands out the
 * current, default or changeable form with a rebuilt header. Select puts a page from the host
 * through length and mask checks, and page 05 through the write-parameter rules as well, before it
 * replaces the current one. SetSpeeds changes page 2A from inside, past the mask that makes it
 * read-only to the host.
 */
#include "platform/emu/mode_pages.h"

#include <algorithm>

#include "platform/emu/bytes.h"

namespace emu {

namespace {

constexpr uint8_t kLength01 = 0x0A;
// One speed factor is 75 sectors of 2352 bytes a second, or 176,400 bytes, so factor 16 is
// reported as 2816.
constexpr uint16_t kKbpsPerFactor = 176;

std::vector<uint8_t> DefaultPage01() {
  std::vector<uint8_t> p(kLength01 + 2, 0);
  p[0] = 0x01;
  p[1] = kLength01;
  p[3] = 16;  // read retry count
  p[8] = 16;  // write retry count
  return p;
}

// Track-at-once of mode 1 data with a two-second pause: what a recorder holds
// after power-on.
std::vector<uint8_t> DefaultPage05(uint8_t length) {
  // The length byte does not count the two header bytes. The pause at bytes 14 and 15 needs a
  // length of at least 14; its 150 blocks are two seconds at 75 a second.
  std::vector<uint8_t> p(length + 2u, 0);
  p[0] = 0x05;
  p[1] = length;
  p[2] = kTrackAtOnce;
  p[3] = 0x04;
  p[4] = 0x08;
  Put16(&p[14], 150);
  return p;
}

}  // namespace

// The configuration is kept by pointer and must outlive this object. Its list of write speeds must
// not be empty, because the last entry serves as the maximum and as the initial speed.
ModePages::ModePages(const UnitConfig& config)
    : config_(&config), p01_(DefaultPage01()), p05_(DefaultPage05(config.page05Length)) {
  const auto& speeds = config.writeSpeeds;
  p2a_.assign(32 + 4 * speeds.size(), 0);
  p2a_[0] = 0x2A;
  p2a_[1] = static_cast<uint8_t>(p2a_.size() - 2);
  p2a_[2] = 0x01;                            // reads CD-R
  p2a_[3] = config.writesCds ? 0x05 : 0x00;  // writes CD-R, test write
  p2a_[4] = 0xF1;                            // audio, mode 2 forms, multi-session, underrun-free
  p2a_[5] = 0x03 | (config.rawWriting ? 0x04 : 0);  // CD-DA, accurate, R-W
  p2a_[6] = 0x09 | (config.loadsTray ? 0x20 : 0);   // lock, eject, tray
  Put16(&p2a_[8], config.maxReadSpeed * kKbpsPerFactor);
  Put16(&p2a_[10], 256);
  Put16(&p2a_[12], static_cast<uint16_t>(config.bufferKb));
  Put16(&p2a_[18], speeds.back() * kKbpsPerFactor);
  Put16(&p2a_[30], static_cast<uint16_t>(speeds.size()));
  // The speeds go in last entry first, four bytes each with the value in the last two. For {4, 16}
  // the page has 40 bytes, with 2816 at byte 34 and 704 at byte 38.
  for (size_t i = 0; i < speeds.size(); ++i)
    Put16(&p2a_[32 + 4 * i + 2], speeds[speeds.size() - 1 - i] * kKbpsPerFactor);
  SetSpeeds(static_cast<uint16_t>(config.maxReadSpeed * kKbpsPerFactor),
            static_cast<uint16_t>(speeds.back() * kKbpsPerFactor));
}

bool ModePages::Has(uint8_t code) const {
  return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

// Any code other than 01 and 05 yields page 2A, so an unknown one has to be turned away with Has
// beforehand, as Select does.
const std::vector<uint8_t>& ModePages::Current(uint8_t code) const {
  return code == 0x01 ? p01_ : code == 0x05 ? p05_ : p2a_;
}

std::vector<uint8_t>& ModePages::Current(uint8_t code) {
  return code == 0x01 ? p01_ : code == 0x05 ? p05_ : p2a_;
}

std::vector<uint8_t> ModePages::Mask(uint8_t code) const {
  // A set bit is one the host may change. Page 2A keeps its all-zero mask, so Select accepts it
  // only if it matches the current content.
  std::vector<uint8_t> mask(Current(code).size(), 0);
  if (code == 0x01) {
    mask[2] = mask[3] = mask[8] = mask[10] = mask[11] = 0xFF;
  } else if (code == 0x05) {
    std::fill(mask.begin() + 2, mask.end(), 0xFF);
    mask[2] = 0x7F;
    mask[4] = 0x0F;
    mask[6] = 0x00;
    mask[7] = 0x3F;
    mask[9] = 0x00;
  }
  return mask;
}

std::vector<uint8_t> ModePages::Defaults(uint8_t code) const {
  if (code == 0x01)
    return DefaultPage01();
  if (code == 0x05)
    return DefaultPage05(config_->page05Length);
  // Page 2A has no separate defaults: speeds set since power-on show up here too.
  return p2a_;
}

std::vector<uint8_t> ModePages::Get(uint8_t code, PageControl pc) const {
  std::vector<uint8_t> page = pc == PageControl::Changeable ? Mask(code)
                              : pc == PageControl::Default  ? Defaults(code)
                                                            : Current(code);
  // The header is written anew because a mask has zeros there. The top bit marks a saveable page,
  // and Select refuses it, so a host must clear it before sending the page back.
  page[0] = code;
  page[1] = static_cast<uint8_t>(page.size() - 2);
  if (code != 0x2A && config_->saveablePages)
    page[0] |= 0x80;
  return page;
}

// A size of 0 marks a reserved type, which CheckWriteParameters relies on.
uint32_t ModePages::BlockSize(uint8_t type) {
  static constexpr uint32_t kSizes[16] = {2352, 2368, 2448, 2448, 0,    0,    0, 0,
                                          2048, 2336, 2048, 2056, 2324, 2332, 0, 0};
  return kSizes[type & 0x0F];
}

bool ModePages::CheckWriteParameters(const std::vector<uint8_t>& p, std::string* why) const {
  const uint8_t type = p[2] & 0x0F;
  const uint8_t block = p[4] & 0x0F;
  const uint8_t multi = p[3] >> 6;
  const uint8_t format = p[8];
  // The first rule broken supplies the message. Raw writing and block types 1 to 3 require each
  // other, and 2 and 3 are then refused, which leaves raw writing with type 1 and its 2368 bytes.
  if (type > kRaw) {
    *why = "write type " + std::to_string(type) + " is reserved";
  } else if (type == kSessionAtOnce && !config_->discAtOnce) {
    *why = "this unit does not write session-at-once";
  } else if (type == kRaw && !config_->rawWriting) {
    *why = "this unit does not write raw";
  } else if (BlockSize(block) == 0) {
    *why = "data block type " + std::to_string(block) + " is reserved";
  } else if ((type == kRaw) != (block >= 1 && block <= 3)) {
    *why = "data block type " + std::to_string(block) + " does not fit write type " +
           std::to_string(type);
  } else if (block == 2 || block == 3) {
    *why = "this unit writes raw blocks with P-Q sub-channel only, not P-W";
  } else if (multi == 2) {
    *why = "multi-session value 2 is reserved";
  } else if (format != 0x00 && format != 0x10 && format != 0x20) {
    *why = "session format " + std::to_string(format) + " is not CD-DA, CD-I or CD-ROM XA";
  } else {
    return true;
  }
  return false;
}

// At least one byte must be available, since the page code is read first. `consumed` is set once
// the lengths fit, even if a later check refuses the page.
bool ModePages::Select(const uint8_t* page, size_t available, size_t* consumed, Sense* sense,
                       std::string* why) {
  *sense = sense::kInvalidFieldInParameterList;
  const uint8_t code = page[0] & 0x3F;
  if (available < 2 || !Has(code)) {
    *why = "page " + std::to_string(code) + " is not one this unit has";
    return false;
  }
  if (page[0] & 0x80) {
    *why = "the PS bit is set in a MODE SELECT page";
    return false;
  }
  std::vector<uint8_t>& current = Current(code);
  const size_t declared = page[1] + 2u;
  // With a 56-byte page, a host that declares 50 (52 bytes in all) but sends 56 is accepted by a
  // lenient unit, and all 56 count as consumed.
  const bool shortButWhole =
      config_->lenientPageLength && declared < current.size() && available >= current.size();
  if (declared != current.size() && !shortButWhole) {
    *why = "page length " + std::to_string(page[1]) + " where the unit's page has " +
           std::to_string(current.size() - 2);
    return false;
  }
  // This also keeps the copy below within the host's data.
  if (available < declared) {
    *sense = sense::kParameterListLength;
    *why = "the list ends inside the page";
    return false;
  }
  *consumed = shortButWhole ? current.size() : declared;
  std::vector<uint8_t> incoming(page, page + current.size());
  // The unit's own header stays, so a short declared length is never stored.
  incoming[0] = current[0];
  incoming[1] = current[1];
  const auto mask = Mask(code);
  for (size_t i = 2; i < current.size(); ++i) {
    // With mask 0x0F and a current 0x08, byte 4 may become 0x0A but not 0x18.
    if ((incoming[i] & ~mask[i]) != (current[i] & ~mask[i])) {
      *why = "byte " + std::to_string(i) + " of page " + std::to_string(code) +
             " changes bits that cannot be changed";
      return false;
    }
  }
  if (code == 0x05 && !CheckWriteParameters(incoming, why))
    return false;
  // The bit is dropped without an error, so a host learns of it only by reading the page back.
  if (code == 0x05 && config_->dropsTestWrite)
    incoming[2] &= static_cast<uint8_t>(~0x10);
  current = std::move(incoming);
  return true;
}

// The write speed stands in two places that must agree, while writeKbps reads only the one at byte
// 20.
void ModePages::SetSpeeds(uint16_t readKbps, uint16_t writeKbps) {
  Put16(&p2a_[14], readKbps);
  Put16(&p2a_[20], writeKbps);
  Put16(&p2a_[28], writeKbps);
}

uint16_t ModePages::writeKbps() const {
  return Get16(&p2a_[20]);
}

uint16_t ModePages::readKbps() const {
  return Get16(&p2a_[14]);
}

}  // namespace emu
