/*
 * Shows the recorder, speed and write options and passes the user's changes to a presenter, which
 * decides what follows from them. Render draws a whole screen state into the controls, and signals
 * carry changes the other way. Create has to run before the page is activated or left, as those
 * calls use the presenter unchecked. The wait box is kept as two facts, whether it is wanted and
 * whether it is open, so that it can follow the page's visibility.
 */
#include "wizard/qt/write_options_page_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "wizard/qt/message_boxes.h"
#include "wizard/qt/qt_text.h"

namespace tesmond::qt {
namespace {

// Signals stay blocked because currentIndexChanged also fires for changes made in code: filling an
// empty list with {A, B} and selecting B would otherwise report 0 and then 1, as if the user had
// picked both. When the texts are unchanged the items stay and just the index is set.
void FillCombo(QComboBox* combo, const std::vector<std::string>& items, int selected) {
  const QSignalBlocker block(combo);
  QStringList texts;
  for (const std::string& item : items)
    texts << Q(item);
  bool same = combo->count() == texts.size();
  for (int i = 0; same && i < texts.size(); ++i)
    same = combo->itemText(i) == texts[i];
  if (!same) {
    combo->clear();
    combo->addItems(texts);
  }
  combo->setCurrentIndex(selected);
}

// The page's handlers listen to clicked, which setChecked does not emit; the block silences
// toggled as well.
void SetBox(QCheckBox* box, const std::string& text, bool checked, bool enabled) {
  const QSignalBlocker block(box);
  box->setText(Q(text));
  box->setChecked(checked);
  box->setEnabled(enabled);
}

}  // namespace

WriteOptionsPageWidget::WriteOptionsPageWidget(pages::IWizardState& state,
                                               pages::IWizardSettings& settings, QWidget* parent)
    : QWidget(parent), ui_(this), state_(state), settings_(settings) {
  setObjectName(QStringLiteral("CWriteOptionsDlg"));
  recorderLabel_ = new QLabel(this);
  recorderLabel_->setObjectName(ControlName(kCtrlRecorderLabel));
  recorders_ = new QComboBox(this);
  recorders_->setObjectName(ControlName(kCtrlRecorders));
  speedLabel_ = new QLabel(this);
  speedLabel_->setObjectName(ControlName(kCtrlSpeedLabel));
  speeds_ = new QComboBox(this);
  speeds_->setObjectName(ControlName(kCtrlSpeeds));
  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("problem"));
  problem_->setWordWrap(true);
  // It may name a unit by what the unit calls itself.
  problem_->setTextFormat(Qt::PlainText);
  advanced_ = new QGroupBox(this);
  advanced_->setObjectName(ControlName(kCtrlAdvanced));
  auto makeBox = [](int id, QWidget* parent) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(ControlName(id));
    return box;
  };
  autoOptions_ = makeBox(kCtrlAutoOptions, advanced_);
  dao_ = makeBox(kCtrlDao, advanced_);
  bufferData_ = makeBox(kCtrlBufferData, advanced_);
  simulation_ = makeBox(kCtrlSimulation, this);

  auto* grid = new QGridLayout;
  grid->addWidget(recorderLabel_, 0, 0);
  grid->addWidget(recorders_, 0, 1);
  grid->addWidget(speedLabel_, 1, 0);
  grid->addWidget(speeds_, 1, 1);
  grid->setColumnStretch(1, 1);
  auto* advancedLayout = new QVBoxLayout(advanced_);
  advancedLayout->addWidget(autoOptions_);
  advancedLayout->addWidget(dao_);
  advancedLayout->addWidget(bufferData_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(grid);
  layout->addWidget(problem_);
  layout->addWidget(simulation_);
  layout->addWidget(advanced_);
  layout->addStretch(1);

  connect(recorders_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (presenter_)
      presenter_->OnRecorderSelected(i);
  });
  connect(speeds_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (presenter_)
      presenter_->OnSpeedSelected(i);
  });
  struct Option {
    QCheckBox* box;
    pages::WriteOption option;
  };
  for (const Option& o : {Option{dao_, pages::WriteOption::kDao},
                          Option{simulation_, pages::WriteOption::kSimulation},
                          Option{bufferData_, pages::WriteOption::kBufferData}}) {
    // The option is copied into the handler, as the list it comes from ends with the loop.
    connect(o.box, &QCheckBox::clicked, this, [this, o](bool checked) {
      if (presenter_)
        presenter_->OnOptionChanged(o.option, checked);
    });
  }
  connect(autoOptions_, &QCheckBox::clicked, this, [this](bool checked) {
    if (presenter_)
      presenter_->OnAutoOptionsClicked(checked);
  });
}

// The reset is explicit because waitText_ and waitCancelText_ are declared after presenter_:
// member destruction would end them first, while ShowPleaseWait may still write to them.
WriteOptionsPageWidget::~WriteOptionsPageWidget() {
  // The logic waits for its enumeration thread and may still draw.
  presenter_.reset();
  // Deleted after the presenter, whose last calls may still open or close the box.
  delete pleaseWait_;
}

bool WriteOptionsPageWidget::Create(IWizardFrame& frame) {
  presenter_ = std::make_unique<pages::WriteOptionsPresenter>(ui_, *this, frame, state_, settings_);
  return true;
}

std::string WriteOptionsPageWidget::GetTitle() {
  return presenter_ ? presenter_->screen().title : std::string();
}

bool WriteOptionsPageWidget::OnSetActive() {
  presenter_->OnSetActive();
  return true;
}

bool WriteOptionsPageWidget::OnKillActive(bool forward) {
  return presenter_->OnKillActive(forward);
}

void WriteOptionsPageWidget::Render(const pages::WriteOptionsScreen& s) {
  recorderLabel_->setText(Q(s.writerLabel));
  speedLabel_->setText(Q(s.speedLabel));
  advanced_->setTitle(Q(s.advancedText));
  FillCombo(recorders_, s.recorders, s.recorder);
  FillCombo(speeds_, s.speeds, s.speed);
  speeds_->setEnabled(s.speedsEnabled);
  SetBox(dao_, s.daoText, s.dao, s.daoEnabled);
  SetBox(simulation_, s.simulationText, s.simulation, true);
  SetBox(bufferData_, s.bufferDataText, s.bufferData, s.bufferDataEnabled);
  SetBox(autoOptions_, s.autoOptionsText, s.autoOptions, true);
  problem_->setText(Q(s.problem));
  // A hidden label takes no room in the layout, so the controls below move up when there is no
  // problem.
  problem_->setVisible(!s.problem.empty());
}

void WriteOptionsPageWidget::ShowMessage(pages::BoxIcon icon, const std::string& text) {
  ShowMessageBox(window(), state_.GetAppName(), icon, text);
}

bool WriteOptionsPageWidget::AskYesNo(const std::string& text, bool defaultNo) {
  return AskYesNoBox(window(), state_.GetAppName(), text, defaultNo);
}

// The texts are kept, not just shown, so that showEvent can build the box again later. Closing
// comes first because it also clears waiting_, which has to be true when this returns.
void WriteOptionsPageWidget::ShowPleaseWait(const std::string& text, const std::string& cancelText,
                                            bool) {
  ClosePleaseWait();
  waitText_ = text;
  waitCancelText_ = cancelText;
  waiting_ = true;
  if (isVisible())
    OpenWaitBox();
}

// Ends the wait itself: with waiting_ cleared, showing the page again no longer brings the box
// back.
void WriteOptionsPageWidget::ClosePleaseWait() {
  waiting_ = false;
  CloseWaitBox();
}

// Overwrites pleaseWait_ without freeing it, so callers make sure it is null first.
void WriteOptionsPageWidget::OpenWaitBox() {
  // The enumeration of this page offers no Cancel.
  pleaseWait_ = new PleaseWaitBox(window(), waitText_, waitCancelText_, nullptr);
  pleaseWait_->show();
}

void WriteOptionsPageWidget::CloseWaitBox() {
  delete pleaseWait_;
  pleaseWait_ = nullptr;
}

// Back is open while the drives are enumerated: the box (and its wait
// cursor) belongs to this page, so it goes when the frame shows another page
// and comes back with this one while the enumeration still runs.
void WriteOptionsPageWidget::hideEvent(QHideEvent* event) {
  // waiting_ stays as it is, which is how showEvent knows to reopen the box.
  CloseWaitBox();
  QWidget::hideEvent(event);
}

void WriteOptionsPageWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The second test keeps a show event from opening another box over one that is already there.
  if (waiting_ && !pleaseWait_)
    OpenWaitBox();
}

}  // namespace tesmond::qt
