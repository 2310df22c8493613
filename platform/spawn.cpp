/*
 * Starts child processes through posix_spawnp with a reset signal state and collects them with
 * waitpid. StartProgram reaps ended detached children, builds argv, lets SpawnSetup fill in the
 * attributes and file actions, then spawns. A detached child's id goes into g_detached, guarded by
 * g_detached_mutex, until a later reap removes it; another child stays a zombie after its end
 * until WaitForProgram collects it. OpenUrl and OpenFile check their input first, then start
 * xdg-open detached.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

extern char** environ;

namespace platform {

namespace {

std::mutex g_detached_mutex;
// Children started detached and not yet reaped; touched only with g_detached_mutex held.
std::vector<pid_t> g_detached;

// The caller must hold g_detached_mutex, which is not recursive. WNOHANG keeps this from blocking:
// waitpid gives 0 for a child still running, and its id stays in the list.
size_t ReapLocked() {
  auto ended = [](pid_t pid) {
    int status = 0;
    const pid_t result = waitpid(pid, &status, WNOHANG);
    // Someone else's waitpid (ECHILD) counts as ended too.
    return result == pid || (result < 0 && errno != EINTR);
  };
  g_detached.erase(std::remove_if(g_detached.begin(), g_detached.end(), ended), g_detached.end());
  return g_detached.size();
}

// Owns the attribute and file-action objects of one spawn.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0 or an error number.
  int Prepare(const SpawnOptions& options) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // These two can be neither caught nor ignored, so they are left out of the set to reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    // Blocked and ignored signals survive an exec, so both flags are needed; without them the mask
    // and set stored below have no effect.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.detached)
      flags |= POSIX_SPAWN_SETSID;
    int result = posix_spawnattr_setsigmask(&attr_, &none);
    if (result == 0)
      result = posix_spawnattr_setsigdefault(&attr_, &all);
    if (result == 0)
      result = posix_spawnattr_setflags(&attr_, flags);
    // Only standard input is replaced; output and error stay those of the caller.
    if (result == 0 && options.detached)
      result = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (result == 0 && !options.working_directory.empty())
      result = posix_spawn_file_actions_addchdir_np(&actions_, options.working_directory.c_str());
    return result;
  }

  posix_spawnattr_t* attr() { return &attr_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i])
      return false;
  }
  return true;
}

// True means only that xdg-open was started; its exit code is not looked at.
bool Open(const std::string& what, std::string* error) {
  SpawnOptions options;
  options.detached = true;
  return StartProgram("xdg-open", {what}, options, error) > 0;
}

}  // namespace

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const SpawnOptions& options, std::string* error) {
  {
    std::lock_guard<std::mutex> lock(g_detached_mutex);
    ReapLocked();
  }
  if (program.empty()) {
    *error = "no program named";
    return -1;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  int result = setup.Prepare(options);
  pid_t pid = -1;
  // posix_spawnp returns its error number rather than setting errno, which is why strerror gets
  // `result`.
  if (result == 0)
    result =
        posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
  if (result != 0) {
    *error = "cannot start " + program + ": " + std::strerror(result);
    return -1;
  }
  if (options.detached) {
    std::lock_guard<std::mutex> lock(g_detached_mutex);
    g_detached.push_back(pid);
  }
  return pid;
}

int WaitForProgram(pid_t pid) {
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid, &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result != pid)
    return -1;
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  // SIGKILL (9) gives 137, the same as a program that exits with 137 itself.
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

size_t ReapDetachedPrograms() {
  std::lock_guard<std::mutex> lock(g_detached_mutex);
  return ReapLocked();
}

bool OpenUrl(std::string_view url, std::string* error) {
  const std::string_view scheme_end = "://";
  const bool web = StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
  const size_t host = url.find(scheme_end);
  if (!web || host == std::string_view::npos || host + scheme_end.size() >= url.size()) {
    *error = "only http and https addresses are opened: \"" + std::string(url) + "\"";
    return false;
  }
  for (char c : url) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character without this cast.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) {
      *error = "an address with blanks or control characters is not opened";
      return false;
    }
  }
  return Open(std::string(url), error);
}

bool OpenFile(const std::string& path, std::string* error) {
  std::error_code code;
  // Absolute, so that a name starting with "-" cannot pass for an option.
  const std::filesystem::path absolute = std::filesystem::absolute(path, code);
  struct stat st {};
  if (path.empty() || code || stat(absolute.c_str(), &st) != 0) {
    *error = "no such file: \"" + path + "\"";
    return false;
  }
  return Open(absolute.string(), error);
}

}  // namespace platform
