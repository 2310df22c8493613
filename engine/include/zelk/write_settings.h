// What a client asks of one write: filled by the client, read by the write
// check, the write process and the driver entries that set the unit up.
#pragma once

#include <cstdint>

namespace zelk {

struct WriteSettings {
  uint32_t bufferSize;  // bytes of write buffer wanted
  uint32_t speed;       // a factor from the recorder's speed list
  uint8_t simulation;   // non-zero: test write, the laser stays off
  uint8_t dao;          // non-zero: disc-at-once, else track-at-once
  uint8_t noEject;      // non-zero: the tray stays closed after writing
};

}  // namespace zelk
