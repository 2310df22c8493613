// A scripted user for the launcher's windows and a shell that only records
// what it was asked to do.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/rivolet_app.h"

namespace rivolet_test {

// Plays the user: each showing of the selection dialog takes the next
// scripted choice and button; with none left, Exit.
class ScriptedUi final : public rivolet::ILauncherUi {
 public:
  struct Step {
    rivolet::SelectionChoice choice;
    rivolet::SelectionResult result;
  };
  std::deque<Step> steps;
  bool answerYes = false;

  int dialogsShown = 0;
  std::vector<rivolet::SelectionChoice> choicesSeen;  // as each showing began
  std::vector<rivolet::SelectionTexts> texts;
  std::vector<std::string> errors;
  std::vector<std::string> messages;
  std::vector<std::string> questions;

  rivolet::SelectionResult RunSelectionDialog(rivolet::CSelectionDlg& dialog) override {
    ++dialogsShown;
    choicesSeen.push_back(dialog.GetChoice());
    texts.push_back(dialog.GetTexts());
    if (steps.empty())
      return rivolet::kSelectionExit;
    const Step step = steps.front();
    steps.pop_front();
    dialog.SetChoice(step.choice);
    return step.result;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    return answerYes;
  }
};

class RecordingShell final : public rivolet::ILauncherShell {
 public:
  bool startSucceeds = true;
  bool openSucceeds = true;
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  std::vector<std::string> urls;
  std::vector<std::string> files;

  bool StartProgram(const std::string& program,
                    const std::vector<std::string>& arguments) override {
    started.emplace_back(program, arguments);
    return startSucceeds;
  }
  bool OpenUrl(std::string_view url) override {
    urls.emplace_back(url);
    return openSucceeds;
  }
  bool OpenFile(const std::string& path) override {
    files.push_back(path);
    return true;
  }
};

}  // namespace rivolet_test
