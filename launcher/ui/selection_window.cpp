/*
 * Shows the selection dialog as a Qt window over a CSelectionDlg. Button and menu signals go to
 * that logic object, which answers through the view methods, so Next and Exit both close the
 * window in EndDialog. The radio buttons are set from the stored choice at construction and
 * written back only on Next. Run blocks until the window closes and returns the result.
 */
#include "launcher/ui/selection_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "launcher/ui/about_box.h"

namespace rivolet::ui {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// A repeat of a held Enter. Only a fresh press chooses: a held key would
// otherwise go on to press the next window's buttons as well.
bool IsRepeatedEnter(const QEvent* event) {
  // The type is checked first because the cast below is valid only for key events.
  if (event->type() != QEvent::KeyPress)
    return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  return key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
}

QLabel* Description(int id, const std::string& text, QWidget* parent) {
  auto* label = new QLabel(Q(text), parent);
  label->setObjectName(ControlName(id));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // The left margin sets the description in beneath its radio button.
  label->setContentsMargins(24, 0, 0, 8);
  return label;
}

}  // namespace

QString ControlName(int id) {
  return QStringLiteral("ctrl%1").arg(id);
}

SelectionWindow::SelectionWindow(CSelectionDlg& dialog, const QIcon& icon, QWidget* parent)
    : QDialog(parent), dialog_(dialog) {
  // The texts are fetched once, so the language must be chosen before the window is built.
  const SelectionTexts texts = dialog.GetTexts();
  setObjectName("CSelectionDlg");
  setWindowTitle(Q(texts.title));
  if (!icon.isNull())
    setWindowIcon(icon);

  // The window menu of the original dialog: moving the window is the
  // window manager's, Close and About are offered here.
  auto* menuButton = new QToolButton(this);
  menuButton->setObjectName("systemMenu");
  menuButton->setText(QStringLiteral("\u2630"));
  menuButton->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(menuButton);
  QAction* close = menu->addAction(Q(texts.menuClose));
  close->setObjectName("systemMenuClose");
  menu->addSeparator();
  QAction* about = menu->addAction(Q(texts.menuAbout));
  about->setObjectName(QStringLiteral("systemMenu%1").arg(kCmdAbout));
  menuButton->setMenu(menu);
  connect(close, &QAction::triggered, this, [this] { dialog_.OnExit(*this); });
  connect(about, &QAction::triggered, this, [this] { dialog_.OnSystemCommand(kCmdAbout, *this); });

  auto* question = new QLabel(Q(texts.question), this);
  question->setObjectName(ControlName(kCtrlQuestion));
  question->setTextFormat(Qt::PlainText);

  // Both radio buttons have this window as parent, which makes Qt treat them as one exclusive
  // group; with different parents both could be checked at once.
  audio_ = new QRadioButton(Q(texts.audio), this);
  audio_->setObjectName(ControlName(kCtrlAudioCd));
  mp3Data_ = new QRadioButton(Q(texts.mp3Data), this);
  mp3Data_->setObjectName(ControlName(kCtrlMp3DataCd));
  (dialog.GetChoice() == kChoiceMp3DataCd ? mp3Data_ : audio_)->setChecked(true);

  auto* help = new QPushButton(Q(texts.help), this);
  help->setObjectName(ControlName(kCtrlHelp));
  // Push buttons in a QDialog are auto-default: with focus, Help would take Enter for itself.
  // Switched off here and on Exit, Enter keeps going to Next.
  help->setAutoDefault(false);
  auto* next = new QPushButton(Q(texts.next), this);
  next->setObjectName(ControlName(kCtrlNext));
  next->setDefault(true);
  // Focused, the default button takes Enter itself, before the window.
  next->installEventFilter(this);
  auto* exit = new QPushButton(Q(texts.exit), this);
  exit->setObjectName(ControlName(kCtrlExit));
  exit->setAutoDefault(false);
  connect(help, &QPushButton::clicked, this, [this] { dialog_.OnHelp(); });
  connect(next, &QPushButton::clicked, this, [this] {
    // The choice must be stored before the window closes, since the launcher reads it from the
    // logic object once Run has returned. Exit leaves the earlier choice alone.
    StoreChoice();
    dialog_.OnNext(*this);
  });
  connect(exit, &QPushButton::clicked, this, [this] { dialog_.OnExit(*this); });

  auto* top = new QHBoxLayout;
  top->addWidget(question, 1);
  top->addWidget(menuButton, 0, Qt::AlignTop);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(help);
  buttons->addStretch(1);
  buttons->addWidget(next);
  buttons->addWidget(exit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(audio_);
  layout->addWidget(Description(kCtrlAudioDesc, texts.audioDesc, this));
  layout->addWidget(mp3Data_);
  layout->addWidget(Description(kCtrlMp3DataDesc, texts.mp3DataDesc, this));
  layout->addStretch(1);
  layout->addLayout(buttons);
  setMinimumWidth(460);
}

SelectionResult SelectionWindow::Run() {
  // Exit is preset because Escape or the window manager's close ends exec() through QDialog
  // without passing EndDialog, and that must not count as Next.
  result_ = kSelectionExit;
  exec();
  return result_;
}

void SelectionWindow::EndDialog(SelectionResult result) {
  result_ = result;
  if (result == kSelectionNext)
    accept();
  else
    reject();
}

void SelectionWindow::ShowAbout(const std::string& aboutText) {
  AboutBox box(aboutText, windowTitle().toStdString(), this);
  box.exec();
}

void SelectionWindow::keyPressEvent(QKeyEvent* event) {
  if (IsRepeatedEnter(event)) {
    // Accepted, the repeat stops here; QDialog would answer Enter by clicking the default button,
    // Next.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool SelectionWindow::eventFilter(QObject* watched, QEvent* event) {
  // Returning true swallows the event before the Next button sees it. The first press is no repeat
  // and passes through, so a single Enter still works.
  return IsRepeatedEnter(event) || QDialog::eventFilter(watched, event);
}

void SelectionWindow::StoreChoice() {
  // One of the two is checked from construction on, so "not MP3" means the audio CD.
  dialog_.SetChoice(mp3Data_->isChecked() ? kChoiceMp3DataCd : kChoiceAudioCd);
}

}  // namespace rivolet::ui
