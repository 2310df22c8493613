// The launcher's About box: the About text in control 1035, and OK.
#pragma once

#include <QDialog>
#include <string>

namespace rivolet::ui {

class AboutBox final : public QDialog {
 public:
  AboutBox(const std::string& aboutText, const std::string& title, QWidget* parent);
};

}  // namespace rivolet::ui
