#pragma once

#include <cstdint>

#include "zelk/istring.h"

namespace zelk {

enum ValueType : uint32_t {
  kValueNone = 0,
  kValueInt = 1,
  kValueUInt = 2,
  kValueFloat = 3,
  kValueObject = 4,  // an IObject*; the bag holds one reference on it
};

// Raw entry value: wide enough for an object pointer.
using BagValue = uintptr_t;

// Ordered, named, typed values: report parameters and per-drive settings.
class IValueBag : public IObject {
 public:
  virtual bool GetUInt(IString* name, uint32_t* out) = 0;
  virtual bool GetFloat(IString* name, float* out) = 0;
  virtual bool GetInt(IString* name, int32_t* out) = 0;
  virtual bool GetObject(IString* name, IObject** out) = 0;  // referenced
  virtual int32_t GetCount() = 0;
  virtual uint32_t GetType(int32_t index) = 0;
  virtual BagValue GetValue(int32_t index) = 0;  // an object is lent, not referenced
  virtual IString* GetName(int32_t index) = 0;   // lent, not referenced
  virtual void SetValue(const char* name, BagValue value, uint32_t type) = 0;

 protected:
  virtual ~IValueBag() = default;
};

}  // namespace zelk
