// How velmoria-burn sums up a write: whether the disc holds what was asked
// for, the exit code that says so, and the lines that tell the user why. The
// tool feeds it every message of the run; its tests feed it the same way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/ievents.h"
#include "zelk/imanager.h"
#include "zelk/istring.h"
#include "zelk/ivaluebag.h"
#include "zelk/message_codes.h"
#include "zelk/object.h"

namespace burn {

enum class Outcome {
  kWritten,            // the disc holds what was asked for
  kWrittenWithErrors,  // the write went through, but not everything on the disc is as asked
  kNotWritten,
};

inline constexpr int kExitWritten = 0;
inline constexpr int kExitNotWritten = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitWrittenWithErrors = 3;

// The text of a message as the user reads it: a free text (the error texts of
// the device library travel as these) as it came, any
// other the code's template filled with the parameters, followed by the
// reason it carries (a unit in use by another program); no trailing newline.
inline std::string MessageLine(zelk::IManager* manager, int32_t code, zelk::IValueBag* params) {
  zelk::Ref<zelk::IString> text = zelk::adopt(manager->FormatMessageText(code, params));
  std::string line = text ? text->GetText() : "";
  zelk::Ref<zelk::IString> name = zelk::adopt(manager->CreateString("MESSAGE"));
  zelk::Ref<zelk::IObject> message;
  if (params && name && params->GetObject(name.get(), message.put())) {
    if (auto plain = message.query<zelk::IString>(zelk::kIdString)) {
      const std::string reason = plain->GetText() ? plain->GetText() : "";
      line = code == zelk::kMsgPlainMessage || code == zelk::kMsgHighFrequencyPlainMessage
                 ? reason
                 : line + ": " + reason;
    }
  }
  while (!line.empty() && line.back() == '\n')
    line.pop_back();
  return line;
}

inline int32_t IntParam(zelk::IManager* manager, zelk::IValueBag* params, const char* name) {
  int32_t value = 0;
  zelk::Ref<zelk::IString> key = zelk::adopt(manager->CreateString(name));
  if (params && key)
    params->GetInt(key.get(), &value);
  return value;
}

class WriteOutcome {
 public:
  // Every message of the check and the write, as the event sink gets it.
  void Note(zelk::IManager* manager, int32_t code, zelk::IValueBag* params) {
    // Silence replaces a failed source from some point of a track.
    if (code == zelk::kMsgBackupActivated) {
      damaged_.push_back(DamagedTrackLine(manager, params));
      return;
    }
    const std::string line = MessageLine(manager, code, params);
    // The unit's own words for the last command that failed: kept to tell
    // the user why, even when debug texts are not shown.
    if (code == zelk::kMsgPlainMessage && line.starts_with(kUnitErrorPrefix)) {
      unitError_ = line.substr(sizeof kUnitErrorPrefix - 1);
      unitError_.resize(std::min(unitError_.find('\n'), unitError_.size()));
      // A command that failed without sense data (refused by the layer, or
      // sent to a unit that is gone) has no words of the unit; the layer's
      // reason, where it has one, comes as an error of its own.
      if (unitError_ == kNoUnitAnswer)
        unitError_.clear();
    }
    // Another disc is the whole reason; what the unit answered while that
    // was found out is not why the write did not happen.
    if (code == zelk::kMsgCdLost)
      unitError_.clear();
    if (manager->GetMessageKind(code) == zelk::MessageKind::Error)
      errors_.push_back(line);
  }

  // written: what WriteCD answered; false when the write never started.
  Outcome Decide(bool written) const {
    if (!written)
      return Outcome::kNotWritten;
    return errors_.empty() && damaged_.empty() ? Outcome::kWritten : Outcome::kWrittenWithErrors;
  }

  int ExitCode(bool written) const {
    switch (Decide(written)) {
      case Outcome::kWritten:
        return kExitWritten;
      case Outcome::kWrittenWithErrors:
        return kExitWrittenWithErrors;
      case Outcome::kNotWritten:
        break;
    }
    return kExitNotWritten;
  }

  // The closing lines: the verdict, then what went wrong. A simulated write
  // leaves the disc as it was, and the verdict says so.
  std::vector<std::string> Summary(bool written, bool simulated = false) const {
    std::vector<std::string> lines;
    switch (Decide(written)) {
      case Outcome::kWritten:
        lines.push_back(simulated
                            ? "The simulated write went through; nothing was written to the disc."
                            : "The disc was written.");
        return lines;
      case Outcome::kWrittenWithErrors:
        lines.push_back(simulated ? "The simulated write went through with errors:"
                                  : "The disc was written with errors:");
        break;
      case Outcome::kNotWritten:
        lines.push_back("The disc was not written:");
        break;
    }
    for (const std::string& line : damaged_)
      lines.push_back("  " + line);
    for (const std::string& line : errors_)
      lines.push_back("  " + line);
    // An earlier failure the write recovered from would only mislead.
    if (!written && !unitError_.empty())
      lines.push_back("  The recorder said: " + unitError_);
    if (lines.size() == 1)
      lines.push_back("  the engine gave no reason");
    return lines;
  }

  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& damagedTracks() const { return damaged_; }
  // The unit's words for its last failed command, empty when none failed.
  const std::string& unitError() const { return unitError_; }

 private:
  static constexpr char kUnitErrorPrefix[] = "SCSI_ERROR: ";
  // The error text of a failed command that brought back no sense data.
  static constexpr std::string_view kNoUnitAnswer = "UNKNOWN RESPONSE";

  static std::string DamagedTrackLine(zelk::IManager* manager, zelk::IValueBag* params) {
    const int32_t track = IntParam(manager, params, "TRACK");
    if (track == 0)
      return "A source failed; silence was written in its place.";
    char line[128];
    std::snprintf(line, sizeof line,
                  "Track %02d: its source failed at %02d:%02d:%02d; silence from there to its end.",
                  track, IntParam(manager, params, "MINUTES"), IntParam(manager, params, "SECONDS"),
                  IntParam(manager, params, "FRAMES"));
    return line;
  }

  std::vector<std::string> errors_;
  std::vector<std::string> damaged_;
  std::string unitError_;
};

}  // namespace burn
