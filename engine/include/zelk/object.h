// The engine's object convention: every object is reference counted and hands
// out its faces by small integer identifiers. Clients hold references through
// Ref<T>, never through hand-paired AddRef/Release calls.
#pragma once

#include <cstdint>
#include <utility>

namespace zelk {

enum InterfaceId : int32_t {
  kIdMain = 0,
  kIdManager = 1,
  kIdEventSink = 2,
  kIdTrack = 3,
  kIdSession = 4,
  kIdRecorder = 5,
  kIdDevice = 6,
  kIdRecorder2 = 7,
  kIdCD = 8,
  kIdCD2 = 9,
  kIdString = 10,
  kIdValueBag = 11,
  kIdDataStream = 12,
  kIdTrack2 = 14,
  kIdMessageSource = 19,
  kIdDiscContents = 20,
  kIdMessageHub = 21,
  kIdDevice2 = 22,
  kIdModePage = 23,
  kIdTrackType4Params = 24,  // asked for by the MMC track parameters; nothing answers it
  kIdBuffer = 25,
  kIdBlockStream = 26,
};

// Slots 0 to 2 of every interface. QueryInterface adds a reference on success
// and stores null on failure.
class IObject {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual bool QueryInterface(int32_t id, void** out) = 0;

 protected:
  ~IObject() = default;
};

// Owning handle for one reference on an engine object.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}

  // Takes over a reference the caller already owns (a factory's result).
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own to a borrowed pointer.
  static Ref share(T* p) {
    if (p)
      p->AddRef();
    return adopt(p);
  }

  Ref(const Ref& o) : p_(o.p_) {
    if (p_)
      p_->AddRef();
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr))
      p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Hands the reference to a caller that will release it.
  [[nodiscard]] T* detach() { return std::exchange(p_, nullptr); }

  // For out parameters that deliver a referenced pointer.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

  // Asks the object for another face; empty when it has none.
  template <class U>
  Ref<U> query(int32_t id) const {
    Ref<U> r;
    if (p_)
      p_->QueryInterface(id, r.put_void());
    return r;
  }

 private:
  T* p_ = nullptr;
};

template <class T>
Ref<T> adopt(T* p) {
  return Ref<T>::adopt(p);
}
template <class T>
Ref<T> share(T* p) {
  return Ref<T>::share(p);
}

}  // namespace zelk
