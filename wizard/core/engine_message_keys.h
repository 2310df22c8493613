// The language keys of the engine's message codes and the wizard's own
// defaults for a few of them.
#pragma once

#include <cstdint>
#include <string>

#include "zelk/message_codes.h"

namespace tesmond {

// Codes with a language key: this range and a few codes the engine added
// later; codes without one keep the engine's own template.
inline constexpr int32_t kFirstTranslatedCode = zelk::kMsgUserAborted;
inline constexpr int32_t kLastTranslatedCode = zelk::kMsgHighFrequencyPlainMessage;

// "user_abort" for -56 and so on; null for codes without a key.
const char* EngineMessageKeySuffix(int32_t code);
// "ZELK.ids_" and the suffix; empty for codes without a key.
std::string EngineMessageKey(int32_t code);
// The wizard's default text where it differs from the engine's template
// (kMsgBufferUnderrun and the two plain messages); null for every other code.
const char* WizardMessageDefault(int32_t code);

}  // namespace tesmond
