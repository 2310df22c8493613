#include "wizard/qt/main_dlg_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "wizard/qt/about_dlg.h"
#include "wizard/qt/qt_text.h"
#include "wizard/ui_text.h"

namespace tesmond::qt {
namespace {

struct ButtonId {
  int which;
  int id;
};
// The size the pages were laid out for: their own size hints leave the
// playlist's columns cramped. Pages that ask for more get more.
constexpr QSize kUsualFrameSize(720, 540);

constexpr ButtonId kButtons[] = {
    {kButtonHelp, kCtrlFrameHelp},
    {kButtonBack, kCtrlFrameBack},
    {kButtonNext, kCtrlFrameNext},
    {kButtonExit, kCtrlFrameExit},
};

// Holds the pages. It asks for the room the pages want, but can be made
// smaller than they need (then they scroll), so that on a small screen the
// buttons under it stay in the window.
class PageArea final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    const QSize pages = widget() ? widget()->sizeHint() : QSize();
    const int frame = 2 * frameWidth();
    return pages + QSize(frame, frame);
  }
};

}  // namespace

QRect FrameGeometry(const QSize& wanted, const QRect& available, const QMargins& decoration) {
  const QRect room = available.marginsRemoved(decoration);
  const QSize size = wanted.boundedTo(room.size()).expandedTo(QSize(0, 0));
  QRect placed(QPoint(0, 0), size);
  placed.moveCenter(room.center());
  return placed;
}

MainDlgWindow::MainDlgWindow(MainDlgServices services, std::string caption, QWidget* parent)
    : QDialog(parent), caption_(std::move(caption)) {
  setObjectName(QStringLiteral("CMainDlg"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  frame_ = std::make_unique<CMainDlg>(*this, std::move(services));

  pages_ = new QStackedWidget(this);
  pages_->setObjectName(ControlName(kCtrlPlaceholder));
  pageArea_ = new PageArea(this);
  pageArea_->setFrameShape(QFrame::NoFrame);
  pageArea_->setWidgetResizable(true);
  pageArea_->setWidget(pages_);

  // The items the system menu had: Close, then Send Report and About.
  menuButton_ = new QToolButton(this);
  menuButton_->setObjectName(QStringLiteral("systemMenu"));
  // The window's icon once it has one (the caller's); until then a menu
  // sign, as in the launcher, rather than the toolkit's own logo.
  menuButton_->setText(QStringLiteral("\u2630"));
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  menuButton_->setAutoRaise(true);
  auto* menu = new QMenu(menuButton_);
  menu->setObjectName(QStringLiteral("systemMenuItems"));
  closeAction_ = menu->addAction(Q(UiText("SystemMenu.Close", "&Close")));
  closeAction_->setObjectName(QStringLiteral("menuClose"));
  menu->addSeparator();
  QAction* report =
      menu->addAction(Q(UiText("SystemMenu.Send Report", "&Send Report to Velmoria...")));
  report->setObjectName(ControlName(kMenuSendReport));
  QAction* about = menu->addAction(Q(UiText("SystemMenu.About", "&About...")));
  about->setObjectName(ControlName(kMenuAbout));
  menuButton_->setMenu(menu);
  connect(closeAction_, &QAction::triggered, this, [this] { frame_->OnClose(); });
  connect(report, &QAction::triggered, this, [this] { frame_->OnSendReport(); });
  connect(about, &QAction::triggered, this, [this] { frame_->OnAbout(); });

  auto* row = new QHBoxLayout;
  row->addWidget(menuButton_);
  for (const ButtonId& b : kButtons) {
    auto* button = new QPushButton(this);
    button->setObjectName(ControlName(b.id));
    // Enter is Next wherever the focus is, never the focused button.
    button->setAutoDefault(false);
    buttons_[b.which] = button;
    if (b.which == kButtonBack)
      row->addStretch(1);
    row->addWidget(button);
  }
  connect(buttons_[kButtonHelp], &QPushButton::clicked, this, [this] { frame_->OnHelpButton(); });
  connect(buttons_[kButtonBack], &QPushButton::clicked, this, [this] { frame_->OnBackButton(); });
  connect(buttons_[kButtonNext], &QPushButton::clicked, this, [this] { frame_->OnNextButton(); });
  connect(buttons_[kButtonExit], &QPushButton::clicked, this, [this] { frame_->OnExitButton(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pageArea_, 1);
  layout->addLayout(row);
}

MainDlgWindow::~MainDlgWindow() {
  // The pages' windows go before the frame logic that names them.
  for (QWidget* view : views_)
    delete view;
}

void MainDlgWindow::AddPage(QWidget* view, CMainPage* page) {
  views_.push_back(view);
  pages_->addWidget(view);
  view->setEnabled(false);
  frame_->AddPage(page);
}

void MainDlgWindow::Start() {
  frame_->Init();
}

void MainDlgWindow::FitToScreen() {
  const QScreen* screen = this->screen();
  if (!screen)
    return;
  // The decoration is known once the window was shown; before, the frame
  // is placed as if it had none.
  const QMargins decoration = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  setGeometry(FrameGeometry(sizeHint().expandedTo(kUsualFrameSize), screen->availableGeometry(),
                            decoration));
}

QPushButton* MainDlgWindow::Button(int which) const {
  auto it = buttons_.find(which);
  return it == buttons_.end() ? nullptr : it->second;
}

void MainDlgWindow::SetButtonText(int which, const std::string& text) {
  if (QPushButton* b = Button(which))
    b->setText(Q(text));
}

void MainDlgWindow::ShowButton(int which, bool visible) {
  if (QPushButton* b = Button(which))
    b->setVisible(visible);
}

void MainDlgWindow::EnableButton(int which, bool enable) {
  if (QPushButton* b = Button(which))
    b->setEnabled(enable);
}

void MainDlgWindow::EnableClose(bool enable) {
  closeAction_->setEnabled(enable);
}

void MainDlgWindow::SetTitle(const std::string& title) {
  setWindowTitle(Q(title));
}

void MainDlgWindow::ShowPage(int index, bool show) {
  if (index < 0 || index >= static_cast<int>(views_.size()))
    return;
  QWidget* view = views_[static_cast<size_t>(index)];
  view->setEnabled(show);
  if (show) {
    pages_->setCurrentWidget(view);
    view->setFocus();
  }
}

void MainDlgWindow::ShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::Information, Q(caption_), Q(text), QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void MainDlgWindow::ShowAbout(const std::string& text) {
  CAboutDlg about(this, caption_, text);
  about.exec();
}

void MainDlgWindow::EndDialog(int result) {
  ending_ = true;
  done(result);
}

bool MainDlgWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowIconChange && menuButton_)
    menuButton_->setIcon(windowIcon());
  return QDialog::event(event);
}

void MainDlgWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Only a fresh press: a held key repeats, and its repeats would run
      // through the pages one after the other, or arrive from the window
      // that the press was meant for.
      if (!event->isAutoRepeat())
        frame_->OnEnter();
      event->accept();
      return;
    case Qt::Key_Escape:
      frame_->OnClose();
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void MainDlgWindow::closeEvent(QCloseEvent* event) {
  if (ending_) {
    event->accept();
    return;
  }
  // The frame ends itself through EndDialog when the page lets it.
  event->ignore();
  frame_->OnClose();
}

void MainDlgWindow::reject() {
  if (ending_)
    QDialog::reject();
  else
    frame_->OnClose();
}

}  // namespace tesmond::qt
