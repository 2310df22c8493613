// The About box: the About text (control 1035) and OK.
#pragma once

#include <QDialog>
#include <string>

namespace tesmond::qt {

class CAboutDlg final : public QDialog {
 public:
  CAboutDlg(QWidget* parent, const std::string& caption, const std::string& text);
};

}  // namespace tesmond::qt
