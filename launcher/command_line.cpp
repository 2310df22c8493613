#include "launcher/command_line.h"

namespace rivolet {

std::string GetCommandLineOption(const std::vector<std::string>& arguments,
                                 std::string_view option) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != option)
      continue;
    if (i + 1 >= arguments.size())
      return {};
    const std::string& value = arguments[i + 1];
    const size_t open = value.find('"');
    const size_t close = open == std::string::npos ? open : value.find('"', open + 1);
    if (open == 0 && close != std::string::npos)
      return value.substr(open + 1, close - open - 1);
    return value;
  }
  return {};
}

}  // namespace rivolet
