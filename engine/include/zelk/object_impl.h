// Shared body of the engine's single-face objects: one atomic count, deletion
// at zero, and QueryInterface answering 0 and the listed identifiers.
#pragma once

#include <atomic>

#include "zelk/object.h"

namespace zelk {

template <class Iface, int32_t... Ids>
class Object : public Iface {
 public:
  int32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t Release() override {
    const int32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left <= 0) {
      delete this;
      return 0;
    }
    return left;
  }
  bool QueryInterface(int32_t id, void** out) override {
    if (!out)
      return false;
    if (id == kIdMain || ((id == Ids) || ...)) {
      AddRef();
      *out = static_cast<Iface*>(this);
      return true;
    }
    *out = nullptr;
    return false;
  }

 protected:
  Object() = default;
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

 private:
  std::atomic<int32_t> refs_{1};
};

}  // namespace zelk
