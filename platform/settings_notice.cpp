/*
 * Remembers every sentence told during the process and passes on only new ones, to the function in
 * g_sink when one is set, else to stderr.
 */
#include "platform/settings_notice.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>

namespace platform {

namespace {

std::atomic<void (*)(const std::string&)> g_sink{nullptr};

// One write per line, so that a line never mixes with another thread's output.
void WriteLineToStderr(const std::string& sentence) {
  const std::string line = sentence + "\n";
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    // Any other failure drops the rest of the line.
    if (n <= 0)
      return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void TellSettingsNotice(const std::string& sentence) {
  static std::mutex mutex;
  static std::set<std::string> told;
  {
    // The lock covers only the set, so a slow or re-entrant sink cannot block or deadlock other
    // callers.
    std::lock_guard lock(mutex);
    if (!told.insert(sentence).second)
      return;
  }
  if (auto sink = g_sink.load())
    sink(sentence);
  else
    WriteLineToStderr(sentence);
}

void SetSettingsNoticeSinkForTesting(void (*sink)(const std::string&)) {
  // The told sentences stay remembered across a change of sink.
  g_sink.store(sink);
}

}  // namespace platform
