// The status page's log: each line stamped with the local time of day, in
// the order the lines arrived.
#pragma once

#include <string>
#include <vector>

namespace tesmond::pages {

// The time of day in the user's locale form.
std::string TimeOfDayText();

class StatusLog {
 public:
  // The stamped line as it is shown: time, ":", text.
  const std::string& AddLine(const std::string& text);
  const std::vector<std::string>& lines() const { return lines_; }
  // The texts without their stamps.
  std::vector<std::string> Texts() const;

 private:
  std::vector<std::string> lines_;
  std::vector<size_t> stampLengths_;
};

}  // namespace tesmond::pages
