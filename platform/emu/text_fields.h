// Small parsing helpers shared by the unit description and the fault script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emu {

std::string_view Trim(std::string_view s);
std::vector<std::string_view> Words(std::string_view s);
std::optional<int64_t> ParseInt(std::string_view s, int base = 10);
std::optional<bool> ParseYesNo(std::string_view s);

}  // namespace emu
