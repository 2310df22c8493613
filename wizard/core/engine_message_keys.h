// The language keys of the engine's message codes and the wizard's own
// defaults for a few of them.
#pragma once

#include <cstdint>
#include <string>

namespace tesmond {

// Codes with a language key: this range and a few codes the engine added
// later; codes without one keep the engine's own template.
inline constexpr int32_t kFirstTranslatedCode = -56;
inline constexpr int32_t kLastTranslatedCode = 67;

// "user_abort" for -56 and so on; null for codes without a key.
const char* EngineMessageKeySuffix(int32_t code);
// "ZELK.ids_" and the suffix; empty for codes without a key.
std::string EngineMessageKey(int32_t code);
// The wizard's default text where it differs from the engine's template
// (-55, 59, 67); null for every other code.
const char* WizardMessageDefault(int32_t code);

}  // namespace tesmond
