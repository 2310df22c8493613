// The selection dialog's logic: audio CD or MP3 data CD, with Help and an
// About box in its window menu. The window itself is a thin view over it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace rivolet {

enum SelectionChoice : int { kChoiceAudioCd = 0, kChoiceMp3DataCd = 1 };
enum SelectionResult : int { kSelectionNext = 1, kSelectionExit = 2 };

// Control ids of the dialog, the object names of the view's widgets
// ("ctrl1000").
inline constexpr int kCtrlAudioCd = 1000;
inline constexpr int kCtrlMp3DataCd = 1001;
inline constexpr int kCtrlQuestion = 1002;
inline constexpr int kCtrlAudioDesc = 1003;
inline constexpr int kCtrlMp3DataDesc = 1004;
inline constexpr int kCtrlNext = 1008;
inline constexpr int kCtrlExit = 1009;
inline constexpr int kCtrlHelp = 1011;
inline constexpr int kCtrlAboutText = 1035;
// The window menu's About item; 16 to 31 all mean About.
inline constexpr int kCmdAbout = 16;
inline constexpr std::string_view kSelectionHelpTopic = "#100";

struct SelectionTexts {
  std::string title;
  std::string question;
  std::string exit;
  std::string next;
  std::string help;
  std::string mp3Data;
  std::string mp3DataDesc;
  std::string audio;
  std::string audioDesc;
  std::string menuClose;
  std::string menuAbout;
};

// What the dialog's window does for its logic.
class ISelectionView {
 public:
  virtual ~ISelectionView() = default;
  virtual void EndDialog(SelectionResult result) = 0;
  // The launcher's About box, modal.
  virtual void ShowAbout(const std::string& aboutText) = 0;
};

class CSelectionDlg {
 public:
  using HelpFunction = std::function<void(std::string_view topic)>;
  CSelectionDlg(std::string aboutText, HelpFunction showHelp)
      : aboutText_(std::move(aboutText)), showHelp_(std::move(showHelp)) {}

  // Every text through the current language pack.
  SelectionTexts GetTexts() const;

  // Kept from one showing of the dialog to the next.
  SelectionChoice GetChoice() const { return choice_; }
  void SetChoice(SelectionChoice choice) { choice_ = choice; }

  void OnNext(ISelectionView& view) { view.EndDialog(kSelectionNext); }
  void OnExit(ISelectionView& view) { view.EndDialog(kSelectionExit); }
  void OnHelp() const;
  // A window menu command; false leaves it to the window's own handling.
  bool OnSystemCommand(int command, ISelectionView& view) const;
  const std::string& GetAboutText() const { return aboutText_; }

 private:
  std::string aboutText_;
  HelpFunction showHelp_;
  SelectionChoice choice_ = kChoiceAudioCd;
};

}  // namespace rivolet
