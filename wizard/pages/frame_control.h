// What a page asks of the wizard frame around it: its buttons, the help
// topic, the writing state (which keeps the computer from suspending and the
// screen saver from starting) and which buttons the page handles itself.
#pragma once

#include <string>

namespace tesmond::pages {

// Buttons, as bits of ShowButtons and of the override flags, and as the
// `which` of the other calls. Help is always visible.
inline constexpr int kButtonExit = 1;
inline constexpr int kButtonBack = 2;
inline constexpr int kButtonNext = 4;
inline constexpr int kButtonHelp = 8;

class IFrameControl {
 public:
  virtual ~IFrameControl() = default;
  virtual void SetHelpTopic(const std::string& topic) = 0;
  // Exit, Back and Next visible by their bits; Help always.
  virtual void ShowButtons(int mask) = 0;
  virtual void EnableButton(int which, bool enable) = 0;
  virtual void SetButtonText(int which, const std::string& text) = 0;
  virtual void ResetButtonTexts() = 0;
  // While on, the current page handles that button itself.
  virtual void SetOverride(int button, bool on) = 0;
  virtual void SetWriting(bool writing) = 0;
};

}  // namespace tesmond::pages
