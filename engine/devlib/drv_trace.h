// Diagnostics of the device library and the driver entries travel as engine
// messages: DrvTrace through the manager's own message source, and debug
// reports (kMsgPlainMessage) through whichever source an entry reports with.
#pragma once

#include <string>

#include "zelk/imanager.h"

namespace zelk {

// Registers the manager whose message source carries traces; no reference is
// held. Traces go out only while that manager is the live one, so none reaches
// a manager that the client's cleanup has ended.
void SetTraceManager(IManager* manager);

// A trace from a constant format. Text that comes from a device or a file goes
// through DrvTraceText, never in the format.
void DrvTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DrvTraceText(const std::string& text);

// "<line>@<file>:\n": where a failure was detected.
std::string LocationText(int line, const char* file);

// A debug report (kMsgPlainMessage) with the text under MESSAGE, unless the source is
// missing or filters the code. The location, error-text and dump reports are
// this with their texts.
void PostDebugReport(IMessageSource* source, IManager* manager, const std::string& text);
inline void PostLocationReport(IMessageSource* source, IManager* manager, int line,
                               const char* file) {
  PostDebugReport(source, manager, LocationText(line, file));
}

}  // namespace zelk
