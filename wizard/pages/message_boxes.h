// The message boxes of the pages, modal on the window thread and captioned
// with the application name by the window side. Only the window thread calls
// these; threads hand their boxes over by posting.
#pragma once

#include <string>

namespace tesmond::pages {

enum class BoxIcon { kNone, kInformation, kExclamation };

class IMessageBoxes {
 public:
  virtual ~IMessageBoxes() = default;
  virtual void ShowMessage(BoxIcon icon, const std::string& text) = 0;
  // Yes/No; defaultNo preselects No.
  virtual bool AskYesNo(const std::string& text, bool defaultNo) = 0;
};

}  // namespace tesmond::pages
