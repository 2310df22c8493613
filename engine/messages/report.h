// How engine code reports: a coded message through a message source, with the
// parameter bag built in one call and nothing built for a filtered code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "zelk/ievents.h"
#include "zelk/message_codes.h"

namespace zelk {

struct ReportParam {
  const char* name;  // bare name: "TRACK", "LASTERROR"
  int32_t value;
};

// Stores the value twice, as an integer: first under "%_NAME%", which fills
// the templates, then under "NAME", which clients read.
void AddReportParam(IValueBag* bag, std::string_view name, int32_t value);

// A new bag from the source holding every parameter in both forms.
Ref<IValueBag> MakeReportParams(IMessageSource* source, std::initializer_list<ReportParam> params);

// Nothing happens without a source or when it filters the code; a report
// without parameters carries no bag.
void Report(IMessageSource* source, Operation op, Phase phase, int32_t code,
            std::initializer_list<ReportParam> params = {});

// A free text (kMsgPlainMessage, kMsgHighFrequencyPlainMessage) travels as a
// string object under "MESSAGE".
void ReportText(IMessageSource* source, Operation op, Phase phase, int32_t code,
                std::string_view text);

// Memory that cannot be page-locked (err is the refusal, 0 when locked) is
// used as it is; the client learns of it as a debug line, since page faults
// there can cost an underrun.
void ReportUnlocked(IMessageSource* source, Operation op, size_t bytes, int err);

}  // namespace zelk
