/*
 * Turns a code and its parameters into a report on a message source. The filter is asked first, so
 * a filtered code costs no allocation; then a bag from the source is filled and passed along, and
 * released on return. A bag that cannot be made does not stop the report, which then goes out
 * without parameters.
 */
#include "engine/messages/report.h"

#include <cstring>
#include <string>

#include "engine/core/string_object.h"
#include "engine/core/value_bag.h"

namespace zelk {

void AddReportParam(IValueBag* bag, std::string_view name, int32_t value) {
  if (!bag)
    return;
  std::string key = "%_";
  key += name;
  key += '%';
  bag->SetValue(key.c_str(), IntValue(value), kValueInt);
  // Cuts the bare name back out of the key: for "TRACK" the key is "%_TRACK%", and five characters
  // from position 2 give "TRACK".
  bag->SetValue(key.substr(2, name.size()).c_str(), IntValue(value), kValueInt);
}

Ref<IValueBag> MakeReportParams(IMessageSource* source, std::initializer_list<ReportParam> params) {
  Ref<IValueBag> bag = source ? adopt(source->CreateParams()) : nullptr;
  for (const ReportParam& p : params)
    AddReportParam(bag.get(), p.name ? p.name : "", p.value);
  return bag;
}

void Report(IMessageSource* source, Operation op, Phase phase, int32_t code,
            std::initializer_list<ReportParam> params) {
  if (!source || source->IsMessageFiltered(code))
    return;
  Ref<IValueBag> bag = params.size() ? MakeReportParams(source, params) : nullptr;
  source->ReportMessage(op, phase, code, bag.get());
}

void ReportText(IMessageSource* source, Operation op, Phase phase, int32_t code,
                std::string_view text) {
  if (!source || source->IsMessageFiltered(code))
    return;
  Ref<IValueBag> bag = adopt(source->CreateParams());
  Ref<IString> message = MakeString(text);
  // If either object is missing, the code is still reported, only without its text.
  if (bag && message)
    bag->SetValue("MESSAGE", ObjectValue(message.get()), kValueObject);
  source->ReportMessage(op, phase, code, bag.get());
}

void ReportUnlocked(IMessageSource* source, Operation op, size_t bytes, int err) {
  if (err == 0)
    return;
  ReportText(source, op, Phase::Trace, kMsgPlainMessage,
             "Page-locking " + std::to_string(bytes) + " bytes refused (" + std::strerror(err) +
                 "); the memory is used unlocked");
}

}  // namespace zelk
