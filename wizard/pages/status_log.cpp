/*
 * Stamps log lines with the local time and remembers each stamp's length beside its line, so that
 * the bare texts can be had again.
 */
#include "wizard/pages/status_log.h"

#include <ctime>

namespace tesmond::pages {

std::string TimeOfDayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  const size_t n = std::strftime(buffer, sizeof buffer, "%X", &local);
  return std::string(buffer, n);
}

const std::string& StatusLog::AddLine(const std::string& text) {
  const std::string stamp = TimeOfDayText() + ":";
  stampLengths_.push_back(stamp.size());
  lines_.push_back(stamp + text);
  return lines_.back();
}

std::vector<std::string> StatusLog::Texts() const {
  std::vector<std::string> texts;
  for (size_t i = 0; i < lines_.size(); ++i)
    texts.push_back(lines_[i].substr(stampLengths_[i]));
  return texts;
}

}  // namespace tesmond::pages
