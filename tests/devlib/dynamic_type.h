// The class an object really is, as typeid names it. typeid of an object
// reached through a smart pointer's operator* is evaluated through that call,
// which clang warns about; taken from a reference it is not.
#pragma once

#include <typeinfo>

namespace devlib_test {

template <class T>
const std::type_info& DynamicType(const T& object) {
  return typeid(object);
}

}  // namespace devlib_test
