// The launcher's command line as the host player writes it:
//   rivolet -p "<playlist file>"
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivolet {

// The value of `option` (such as "-p"): the argument after the first
// argument that is exactly the option, so a path that merely holds the
// option's letters is never taken for it. A value still wrapped in double
// quotes (a player that quotes it itself) is the text between the first two
// quotes. Empty when the option or its value is missing.
std::string GetCommandLineOption(const std::vector<std::string>& arguments,
                                 std::string_view option);

}  // namespace rivolet
