/*
 * Lays out the About text above a single OK button; the box is the parent of its widgets, so they
 * are destroyed with it.
 */
#include "launcher/ui/about_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rivolet::ui {

AboutBox::AboutBox(const std::string& aboutText, const std::string& title, QWidget* parent)
    : QDialog(parent) {
  setObjectName("CAboutDlg");
  setWindowTitle(QString::fromStdString(title));
  auto* text = new QLabel(QString::fromStdString(aboutText), this);
  text->setObjectName("ctrl1035");
  // Without this, Qt could take a text with tags in it for rich text.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("ctrlOK");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(buttons);
}

}  // namespace rivolet::ui
