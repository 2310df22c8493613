// Starting programs and opening pages and files, in place of CreateProcess
// and ShellExecute: always an argument vector through posix_spawn, never a
// command line for a shell.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SpawnOptions {
  // Empty: the caller's current folder.
  std::string working_directory;
  // A detached program runs in a session of its own with standard input
  // from /dev/null, and is reaped by later calls of StartProgram and
  // ReapDetachedPrograms, so that nobody needs to wait for it.
  bool detached = false;
};

// Starts `program` with `arguments` as argv[1...]; a program name without a
// slash is looked up in PATH. Signal dispositions and the signal mask start
// out at their defaults. The child's id, or -1 with `error` set.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const SpawnOptions& options, std::string* error);

// Waits for a program started without `detached`: its exit code, or 128 +
// the signal that ended it; -1 when it cannot be waited for.
int WaitForProgram(pid_t pid);

// Reaps the detached programs that have ended; how many still run.
size_t ReapDetachedPrograms();

// Hands an http or https address (nothing else) to the desktop's browser
// through xdg-open. False, with `error` set, for any other address, or when
// xdg-open cannot be started.
bool OpenUrl(std::string_view url, std::string* error);
// Hands an existing file to the desktop's program for it through xdg-open.
bool OpenFile(const std::string& path, std::string* error);

}  // namespace platform
