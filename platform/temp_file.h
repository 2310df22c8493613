// Temporary files are created exclusively under a random name, so no other
// process can plant or read one between naming and opening.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct TempFile {
  std::string path;
  int fd = -1;  // open for reading and writing; the caller closes it
};

// Creates an empty file "<prefix>XXXXXX<suffix>" with mode 0600 in $TMPDIR
// (or /tmp when that is unset or empty). Empty on failure, with errno set.
std::optional<TempFile> CreateTempFile(const std::string& prefix, const std::string& suffix = "");

// The folder temporary files go to, without a trailing slash.
std::string TempDirectory();

}  // namespace platform
