/*
 * Finds out why a file cannot become a track and words the reason for the user. The file check
 * asks the system about the path, whereas the format note looks at the name alone; the last
 * function joins path and reason into the text shown.
 */
#include "wizard/probe_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wizard/ui_text.h"

namespace tesmond {

// Opened as the engine's file stream opens it: without waiting, since a
// pipe named as a file would hold the caller until another process acts.
std::string FileProblem(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Saved at once, as later library calls may change errno.
    const int err = errno;
    if (err == ENOENT)
      return "there is no such file";
    if (err == EISDIR)
      return "is a folder, not a file";
    return std::string("it cannot be opened: ") + std::strerror(err);
  }
  struct stat st {};
  // Taken before close, which can overwrite errno.
  const int err = fstat(fd, &st) != 0 ? errno : 0;
  close(fd);
  if (err != 0)
    return std::string("it cannot be opened: ") + std::strerror(err);
  // Opening a folder for reading can succeed, so EISDIR above does not catch that case.
  if (S_ISDIR(st.st_mode))
    return "is a folder, not a file";
  if (!S_ISREG(st.st_mode))
    return "is not a plain file";
  // Tested after the file type, because pipes and devices can report size 0 too.
  if (st.st_size == 0)
    return "is empty";
  return {};
}

std::string UnknownFormatNote(const std::string& path, const std::vector<std::string>& known) {
  std::string list;
  // Builds a list such as ".mp3, .wav".
  for (const std::string& extension : known)
    list += (list.empty() ? "." : ", .") + extension;
  const size_t slash = path.find_last_of('/');
  const size_t point = path.rfind('.');
  if (point == std::string::npos || (slash != std::string::npos && point < slash))
    return "its name has no extension that tells its format; known formats: " + list;
  return "files ending in " + path.substr(point) + " cannot be read; known formats: " + list;
}

std::string FileNotReadText(const std::string& path, const std::string& note) {
  // Path and reason fill the single placeholder together, as in "a.mp3: is empty".
  return FormatUiText(UiText("CPlaylistDlg.FileFormatNotRecognized", "Could not read file: %s"),
                      {note.empty() ? path : path + ": " + note});
}

}  // namespace tesmond
