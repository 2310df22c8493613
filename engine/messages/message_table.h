// Every report is a signed code; the table gives each code its kind and its
// English template.
#pragma once

#include <cstdint>
#include <span>

#include "zelk/ievents.h"
#include "zelk/message_codes.h"

namespace zelk {

inline constexpr int32_t kFirstMessageCode = kMsgFirstString;
inline constexpr int32_t kLastMessageCode = kMsgLastString;

struct MessageRow {
  int32_t code;
  MessageKind kind;
  const char* text;
};

// The first table: codes kFirstMessageCode to kLastMessageCode, every one.
std::span<const MessageRow> MessageTable();
// Codes added later, outside that range, in code order.
std::span<const MessageRow> LaterMessageTable();
// Null for a code in neither table.
const MessageRow* FindMessage(int32_t code);
// Codes in neither table: negative ones are errors, the others debug.
MessageKind KindOfMessage(int32_t code);
// "" for a code outside the table.
const char* MessageTemplate(int32_t code);
inline bool IsErrorCode(int32_t code) {
  return code < 0;
}

}  // namespace zelk
