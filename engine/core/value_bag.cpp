/*
 * Stores named values in insertion order as raw words tagged with a type, read back by name or by
 * index. Every write goes through SetValue, which replaces the entry of the same name or appends a
 * new one. The bag holds one reference on each object entry, taken in SetValue and dropped on
 * replacement or destruction.
 */
#include "engine/core/value_bag.h"

#include <bit>
#include <new>
#include <utility>

#include "engine/core/string_object.h"

namespace zelk {
namespace {

IObject* AsObject(BagValue value) {
  return reinterpret_cast<IObject*>(value);
}

}  // namespace

BagValue FloatValue(float v) {
  return std::bit_cast<uint32_t>(v);
}

ValueBag::~ValueBag() {
  while (!entries_.empty()) {
    if (entries_.back().type == kValueObject)
      AsObject(entries_.back().value)->Release();
    entries_.pop_back();
  }
}

// Linear, exact match on the name's bytes. The pointer points into entries_, so an append may
// invalidate it.
ValueBag::Entry* ValueBag::Find(std::string_view name) {
  for (Entry& e : entries_)
    if (name == e.name->GetText())
      return &e;
  return nullptr;
}

// Types are not converted: an entry set as kValueInt is not found by GetUInt.
const ValueBag::Entry* ValueBag::FindTyped(IString* name, uint32_t type) {
  if (!name)
    return nullptr;
  const Entry* e = Find(name->GetText());
  return e && e->type == type ? e : nullptr;
}

const ValueBag::Entry* ValueBag::At(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size())
    return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

bool ValueBag::GetUInt(IString* name, uint32_t* out) {
  const Entry* e = FindTyped(name, kValueUInt);
  if (!e || !out)
    return false;
  *out = static_cast<uint32_t>(e->value);
  return true;
}

bool ValueBag::GetFloat(IString* name, float* out) {
  const Entry* e = FindTyped(name, kValueFloat);
  if (!e || !out)
    return false;
  *out = std::bit_cast<float>(static_cast<uint32_t>(e->value));
  return true;
}

bool ValueBag::GetInt(IString* name, int32_t* out) {
  const Entry* e = FindTyped(name, kValueInt);
  if (!e || !out)
    return false;
  *out = static_cast<int32_t>(static_cast<uint32_t>(e->value));
  return true;
}

// The caller gets a reference of its own and must release it; on failure *out is left untouched.
bool ValueBag::GetObject(IString* name, IObject** out) {
  const Entry* e = FindTyped(name, kValueObject);
  if (!e || !out)
    return false;
  *out = AsObject(e->value);
  (*out)->AddRef();
  return true;
}

int32_t ValueBag::GetCount() {
  return static_cast<int32_t>(entries_.size());
}

uint32_t ValueBag::GetType(int32_t index) {
  const Entry* e = At(index);
  return e ? e->type : kValueNone;
}

// An object comes back without an added reference. A stored zero looks like a bad index; GetType
// tells them apart.
BagValue ValueBag::GetValue(int32_t index) {
  const Entry* e = At(index);
  return e ? e->value : 0;
}

IString* ValueBag::GetName(int32_t index) {
  const Entry* e = At(index);
  return e ? e->name.get() : nullptr;
}

void ValueBag::SetValue(const char* name, BagValue value, uint32_t type) {
  if (!name)
    return;
  if (type == kValueObject) {
    if (!value)
      return;
    AsObject(value)->AddRef();
  } else if (type == kValueInt || type == kValueUInt || type == kValueFloat) {
    // Keeps only the low 32 bits, so a sign-extended -1 is stored as 0xFFFFFFFF and GetInt still
    // reads -1.
    value = static_cast<uint32_t>(value);
  }
  if (Entry* e = Find(name)) {
    // Released only after the new value is in, in case it is the same object.
    const uint32_t old_type = std::exchange(e->type, type);
    const BagValue old_value = std::exchange(e->value, value);
    if (old_type == kValueObject)
      AsObject(old_value)->Release();
    return;
  }
  Ref<IString> text = MakeString(name);
  if (!text) {
    // No entry will own the reference taken above, so it is given back.
    if (type == kValueObject)
      AsObject(value)->Release();
    return;
  }
  entries_.push_back({std::move(text), type, value});
}

Ref<IValueBag> MakeValueBag() {
  return adopt<IValueBag>(new (std::nothrow) ValueBag());
}

}  // namespace zelk
