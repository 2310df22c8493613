// Texts from outside (language packs, engine traces, device names) reach the
// user as UTF-8; bytes that are not well-formed UTF-8 show as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace tesmond {

// Each maximal ill-formed part of `text` (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, a value past U+10FFFF)
// becomes one U+FFFD; everything else is kept byte for byte.
std::string ValidUtf8(std::string_view text);

}  // namespace tesmond
