// Ordered, named, typed values: report parameters and per-drive settings.
#pragma once

#include <string_view>
#include <vector>

#include "zelk/ivaluebag.h"
#include "zelk/object_impl.h"

namespace zelk {

class ValueBag final : public Object<IValueBag, kIdValueBag> {
 public:
  ValueBag() = default;

  bool GetUInt(IString* name, uint32_t* out) override;
  bool GetFloat(IString* name, float* out) override;
  bool GetInt(IString* name, int32_t* out) override;
  bool GetObject(IString* name, IObject** out) override;
  int32_t GetCount() override;
  uint32_t GetType(int32_t index) override;
  BagValue GetValue(int32_t index) override;
  IString* GetName(int32_t index) override;
  // A null name, or an object entry without an object, is refused.
  void SetValue(const char* name, BagValue value, uint32_t type) override;

 private:
  struct Entry {
    Ref<IString> name;
    uint32_t type;
    BagValue value;
  };

  ~ValueBag() override;
  Entry* Find(std::string_view name);
  const Entry* FindTyped(IString* name, uint32_t type);
  const Entry* At(int32_t index) const;

  std::vector<Entry> entries_;
};

Ref<IValueBag> MakeValueBag();

// The raw forms of the 32-bit value types; an integer occupies the low 32 bits.
inline BagValue IntValue(int32_t v) {
  return static_cast<uint32_t>(v);
}
BagValue FloatValue(float v);
inline BagValue ObjectValue(IObject* object) {
  return reinterpret_cast<BagValue>(object);
}

}  // namespace zelk
