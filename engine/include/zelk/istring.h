#pragma once

#include <cstdint>

#include "zelk/object.h"

namespace zelk {

// An immutable text with a narrow (UTF-8) and a wide (UTF-16) copy.
class IString : public IObject {
 public:
  virtual uint32_t GetLength() = 0;  // bytes of the narrow text
  virtual const char* GetText() = 0;
  virtual const char16_t* GetTextW() = 0;

 protected:
  virtual ~IString() = default;
};

}  // namespace zelk
