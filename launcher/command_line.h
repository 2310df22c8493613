// The launcher's command line as the host player writes it:
//   rivolet -p "<playlist file>"
// and what is settled before any window opens: a request for the usage text,
// and whether there is a screen to open windows on.
#pragma once

#include <functional>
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

inline constexpr std::string_view kUsage =
    "usage: rivolet -p <playlist>\n"
    "Burns the media player's playlist to an audio CD, or starts the MP3 data CD program.\n"
    "  -p <playlist>  the player's binary playlist file; make-host-playlist writes one\n"
    "                 from a list of files\n"
    "  -h, --help     show this text\n";

// Whether the arguments ask for the usage text ("-h" or "--help"); the
// playlist path after "-p" is never taken for it.
bool AsksForUsage(const std::vector<std::string>& arguments);

// Exit code of a launcher started where no window can open.
inline constexpr int kExitNoDisplay = 2;

// The value of an environment variable, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Whether the toolkit will find somewhere to open windows: an X display or
// a Wayland display, or a platform chosen by hand (QT_QPA_PLATFORM other
// than plain "xcb", or Qt's own "-platform" argument), which is left to the
// toolkit to judge.
bool HasDisplay(const std::vector<std::string>& arguments, const EnvironmentLookup& environment);

// The one line said when there is none: that no display was found, and how
// to run the launcher anyway.
std::string NoDisplayLine();

}  // namespace rivolet
