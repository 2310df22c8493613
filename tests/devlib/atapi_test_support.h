#pragma once

// Mode data and speed lists as the ATAPI device tests script and read them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/devlib/byte_order.h"
#include "tests/devlib/fake_aspi_layer.h"

namespace devlib_test {

inline std::vector<int32_t> ListOf(const int32_t* speeds) {
  std::vector<int32_t> list;
  while (*speeds != 0) {
    list.push_back(*speeds++);
  }
  return list;
}

// A MODE SENSE(10) answer: the eight-byte header with the medium type, then
// `prefix` (a block descriptor, say) and the pages.
inline Bytes ModeData10(uint8_t mediumType, std::initializer_list<Bytes> pages,
                        const Bytes& prefix = {}) {
  // Laid out in one buffer of its final size: g++ 12 at -O3 takes the
  // copies of a growing vector's range inserts for reads past their ends.
  size_t total = 8 + prefix.size();
  for (const Bytes& page : pages) {
    total += page.size();
  }
  Bytes data(total, 0);
  data[2] = mediumType;
  auto at = std::copy(prefix.begin(), prefix.end(), data.begin() + 8);
  for (const Bytes& page : pages) {
    at = std::copy(page.begin(), page.end(), at);
  }
  devlib::PutBE16(data.data(), static_cast<uint32_t>(data.size() - 2));
  return data;
}

// Page 2A in its MMC-1 size (22 bytes) with the four speeds in kB/s.
inline Bytes Page2A(uint16_t maxRead, uint16_t currentRead, uint16_t maxWrite,
                    uint16_t currentWrite) {
  Bytes page(22, 0);
  page[0] = 0x2A;
  page[1] = 20;
  devlib::PutBE16(&page[8], maxRead);
  devlib::PutBE16(&page[14], currentRead);
  devlib::PutBE16(&page[18], maxWrite);
  devlib::PutBE16(&page[20], currentWrite);
  return page;
}

// Page 05 as MMC units report it: 52 bytes, page-saveable bit set.
inline Bytes Page05(uint8_t byte2, uint8_t byte3, uint8_t blockType, uint8_t sessionFormat) {
  Bytes page(52, 0);
  page[0] = 0x85;
  page[1] = 0x32;
  page[2] = byte2;
  page[3] = byte3;
  page[4] = blockType;
  page[8] = sessionFormat;
  return page;
}

}  // namespace devlib_test
