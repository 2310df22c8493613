/*
 * Prints reports as text lines on stderr while the environment variable is present. OnMessage has
 * the manager format the code with its parameters, adds the system's text for a LASTERROR entry if
 * the bag has one, and writes the result as a single string. Progress and buffer reports are
 * accepted without output.
 */
#include "engine/messages/debug_sink.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace zelk {
namespace {

bool DebugOutputEnabled() {
  // Only the variable's presence counts, so an empty value also enables the output. It is looked
  // up again for each message.
  return std::getenv("ZELK_DEBUG_OUTPUT") != nullptr;
}

// One write per report, so lines of reports from several threads do not mix.
void WriteDebugOutput(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text: if 60 of 100 bytes go out, the next round sends the
    // remaining 40 from offset 60. An error or a zero result drops the rest of the report.
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0)
      return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// The parameter name is created once here and reused for every lookup. Without a manager both
// members stay null and OnMessage returns early.
DebugEventSink::DebugEventSink(IManager* manager)
    : manager_(share(manager)),
      last_error_name_(manager ? adopt(manager->CreateString("LASTERROR")) : nullptr) {}

bool DebugEventSink::OnMessage(IRecorder*, Operation, Phase, int32_t code, IValueBag* params) {
  if (!DebugOutputEnabled() || !manager_)
    return true;
  Ref<IString> text = adopt(manager_->FormatMessageText(code, params));
  // If no text could be formatted, the report still produces its line end and, where present, the
  // LastError line.
  std::string out = text ? text->GetText() : "";
  out += '\n';
  int32_t error = 0;
  if (params && last_error_name_ && params->GetInt(last_error_name_.get(), &error)) {
    char buf[256];
    out += "LastError:";
    // This relies on the GNU strerror_r, which returns the text and may leave buf untouched, so
    // the returned pointer is appended and not buf.
    out += strerror_r(error, buf, sizeof buf);
    out += '\n';
  }
  WriteDebugOutput(out);
  return true;
}

bool DebugEventSink::OnProgress(IRecorder*, ProgressKind, int32_t) {
  return true;
}

bool DebugEventSink::OnBuffer(IRecorder*, int32_t, int32_t) {
  return true;
}

bool DebugEventSink::IsAborted(IRecorder*, ProgressKind) {
  // This sink does not request an abort, so a hub that has it installed answers QueryAbort with
  // false.
  return false;
}

}  // namespace zelk
