/*
 * Settles what the launcher must know from its arguments and an environment lookup handed in by
 * the caller, keeping no state between calls.
 */
#include "launcher/command_line.h"

namespace rivolet {

namespace {

// A variable set to empty text counts as not set.
bool IsSet(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  return value && *value;
}

}  // namespace

std::string GetCommandLineOption(const std::vector<std::string>& arguments,
                                 std::string_view option) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != option)
      continue;
    if (i + 1 >= arguments.size())
      return {};
    const std::string& value = arguments[i + 1];
    const size_t open = value.find('"');
    // Quotes are stripped only when the first one opens the value: "a b"c gives a b, while a"b" or
    // a lone opening quote comes back whole.
    const size_t close = open == std::string::npos ? open : value.find('"', open + 1);
    if (open == 0 && close != std::string::npos)
      return value.substr(open + 1, close - open - 1);
    return value;
  }
  return {};
}

bool AsksForUsage(const std::vector<std::string>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    // Steps over the value, so -p -h names a playlist called -h.
    if (arguments[i] == "-p")
      ++i;
    else if (arguments[i] == "-h" || arguments[i] == "--help")
      return true;
  }
  return false;
}

bool HasDisplay(const std::vector<std::string>& arguments, const EnvironmentLookup& environment) {
  for (const std::string& argument : arguments) {
    if (argument == "-platform")
      return true;
  }
  const char* platform = environment("QT_QPA_PLATFORM");
  const std::string_view chosen = platform ? platform : "";
  // Plain xcb needs an X display, so WAYLAND_DISPLAY alone does not count here; an unset or empty
  // platform accepts either.
  if (chosen == "xcb")
    return IsSet(environment, "DISPLAY");
  if (!chosen.empty())
    return true;
  return IsSet(environment, "DISPLAY") || IsSet(environment, "WAYLAND_DISPLAY");
}

std::string NoDisplayLine() {
  return "rivolet: no display found (DISPLAY and WAYLAND_DISPLAY are not set); run it at a "
         "desktop, set DISPLAY, or run it on a virtual screen: xvfb-run rivolet -p <playlist>";
}

}  // namespace rivolet
