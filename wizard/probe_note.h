// Why a file of the playlist cannot become a track, in words that tell the
// user what to do about it.
#pragma once

#include <string>
#include <vector>

namespace tesmond {

// What keeps the file at path from being read as a plain file with content
// (it does not exist, it is a folder, it may not be read, it is empty);
// empty when nothing does.
std::string FileProblem(const std::string& path);

// The note for a file that no decoder claims by its name's extension;
// known: the extensions that can be read, in the order to name them.
std::string UnknownFormatNote(const std::string& path, const std::vector<std::string>& known);

// What the user is told of a file that was not added: the wizard's "could
// not read" text for the file, with the reason behind its name.
std::string FileNotReadText(const std::string& path, const std::string& note);

}  // namespace tesmond
