// The files beside a disc image: the medium state, read back in the next run
// so a written disc is still written, and the .cue sheet that cue/bin tools
// read together with the .bin of the sector store. The unit owns these files
// as a drive owns its disc: none of them may be a link to somewhere else.
#pragma once

#include <optional>
#include <string>

#include "platform/atomic_file.h"
#include "platform/emu/medium.h"

namespace emu {

// The extensions of every file a unit keeps beside its image base.
inline constexpr const char* kImageExtensions[] = {".bin", ".cue",  ".state",
                                                   ".log", ".subq", ".lock"};

// Why the image cannot be kept at `base`: its folder is missing, is no
// folder or cannot be written, or one of its files is a link or no plain
// file. Empty when the image can be kept there.
std::string ImageStorageProblem(const std::string& base);

// Replaces the file at once (a temporary beside it, renamed over it),
// flushed to the disk with kOnDisk; on failure nothing is left behind and
// `error` says why.
bool SaveMediumState(const Medium& medium, const std::string& path, std::string* error,
                     platform::Durability durability = platform::Durability::kOnDisk);
// The saved disc; nothing with an empty `error` when there is no state file,
// nothing with the reason when the file cannot be read or is refused.
std::optional<Medium> LoadMediumState(const std::string& path, std::string* error);
// The file's text as it is now, empty when it is missing or unreadable.
std::string ReadMediumStateText(const std::string& path);

// FILE, TRACK and INDEX 00/01 lines; times count from the start of the .bin.
// Replaced at once as the state file is.
bool WriteCueSheet(const Medium& medium, const std::string& cuePath, const std::string& binName,
                   std::string* error,
                   platform::Durability durability = platform::Durability::kOnDisk);

// Opens a file beside the image for appending, never through a link; -1 with
// `error` set when it cannot.
int OpenImageFileForAppend(const std::string& path, std::string* error);

}  // namespace emu
