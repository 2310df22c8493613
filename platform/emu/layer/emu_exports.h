// What the emulated layer exports beside the ASPI entry points, for programs
// that want to tell their user where an emulated recorder's disc went.
#pragma once

#include <cstdint>

extern "C" {

// Where the disc now in the unit at (host adapter, target) keeps its image:
// the path before ".bin" and ".cue". Returns the text's length, 0 for a unit
// that keeps no image or is not there; the text and a terminator are copied
// when they fit in `size` bytes.
using GetEmuUnitImageFn = uint32_t (*)(uint8_t hostAdapter, uint8_t target, char* text,
                                       uint32_t size);

}  // extern "C"

inline constexpr const char kGetEmuUnitImage[] = "GetEmuUnitImage";
