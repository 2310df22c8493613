/*
 * Builds the playlist page's controls and joins them to the page logic. Clicks, list events and
 * dropped files go to page_, and the other methods let texts, rows, selection and enabled states
 * be changed from outside. controls_ maps control ids to widgets, so a caller can name a control
 * without knowing its type. Long work is bracketed by BeginBusy and EndBusy, with StillBusy called
 * in between to bring up a waiting box once the delay is over.
 */
#include "wizard/qt/playlist_page_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "wizard/qt/add_files_dialog.h"
#include "wizard/qt/message_boxes.h"
#include "wizard/qt/playlist_list_widget.h"
#include "wizard/qt/qt_text.h"
#include "wizard/qt/time_scale_widget.h"

namespace tesmond::qt {

PlaylistPageWidget::PlaylistPageWidget(CPlaylistDlg& page, QWidget* parent)
    : QWidget(parent), page_(page) {
  setObjectName(QStringLiteral("CPlaylistDlg"));
  setAcceptDrops(true);

  description_ = new QLabel(this);
  description_->setObjectName(ControlName(kCtrlDescription));
  description_->setWordWrap(true);
  controls_[kCtrlDescription] = description_;

  list_ = new PlaylistListWidget(this);
  list_->setObjectName(ControlName(kCtrlList));
  list_->setMinimumHeight(180);
  controls_[kCtrlList] = list_;

  auto* buttons = new QVBoxLayout;
  for (int id : {kCtrlAdd, kCtrlRemove, kCtrlMoveUp, kCtrlMoveDown})
    buttons->addWidget(AddButton(id));
  buttons->addStretch(1);
  for (int id : {kCtrlPlay, kCtrlStop})
    buttons->addWidget(AddButton(id));

  auto* listRow = new QHBoxLayout;
  listRow->addWidget(list_, 1);
  listRow->addLayout(buttons);

  normalize_ = new QCheckBox(this);
  normalize_->setObjectName(ControlName(kCtrlNormalize));
  controls_[kCtrlNormalize] = normalize_;

  timeGroup_ = new QGroupBox(this);
  timeGroup_->setObjectName(ControlName(kCtrlTimeGroup));
  controls_[kCtrlTimeGroup] = timeGroup_;
  scale_ = new TimeScaleWidget(timeGroup_);
  scale_->setObjectName(ControlName(kCtrlTimeScale));
  controls_[kCtrlTimeScale] = scale_;
  auto* groupLayout = new QVBoxLayout(timeGroup_);
  groupLayout->addWidget(scale_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(description_);
  layout->addLayout(listRow, 1);
  layout->addWidget(normalize_);
  layout->addWidget(timeGroup_);

  connect(static_cast<QPushButton*>(controls_[kCtrlAdd]), &QPushButton::clicked, this,
          [this] { page_.OnAdd(); });
  connect(static_cast<QPushButton*>(controls_[kCtrlRemove]), &QPushButton::clicked, this,
          [this] { page_.OnRemove(); });
  connect(static_cast<QPushButton*>(controls_[kCtrlMoveUp]), &QPushButton::clicked, this,
          [this] { page_.OnMoveUp(); });
  connect(static_cast<QPushButton*>(controls_[kCtrlMoveDown]), &QPushButton::clicked, this,
          [this] { page_.OnMoveDown(); });
  connect(static_cast<QPushButton*>(controls_[kCtrlPlay]), &QPushButton::clicked, this,
          [this] { page_.OnPlay(); });
  connect(static_cast<QPushButton*>(controls_[kCtrlStop]), &QPushButton::clicked, this,
          [this] { page_.OnStop(); });
  // clicked comes only from the user, so SetNormalizeChecked does not call back into the logic.
  connect(normalize_, &QCheckBox::clicked, this, [this] { page_.OnNormalizeClicked(); });
  // This signal also comes when SelectRow changes the selection, so OnListClicked can run while
  // the logic is in the middle of its own update.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { page_.OnListClicked(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    page_.OnDoubleClick(list_->indexOfTopLevelItem(item));
  });
  // The handlers are matched by position. beginDrag and dragTo have the same type, so swapping
  // them would compile and go unnoticed; keep the order of the struct.
  list_->SetHandlers({
      [this] { page_.OnDeleteKey(); },
      [this](int row) { page_.BeginDrag(row); },
      [this](int row) { page_.DragTo(row); },
      [this] { page_.EndDrag(); },
      [this](const std::vector<std::string>& files) { page_.OnFilesDropped(files); },
  });

  // Last, because from here on the logic may call this view, and its methods need the controls
  // above.
  page_.Attach(this);
}

QPushButton* PlaylistPageWidget::AddButton(int id) {
  auto* button = new QPushButton(this);
  button->setObjectName(ControlName(id));
  // An auto-default button takes Enter when it has the focus, and Enter is meant for Next in the
  // frame.
  button->setAutoDefault(false);
  controls_[id] = button;
  return button;
}

void PlaylistPageWidget::SetControlText(int id, const std::string& text) {
  auto it = controls_.find(id);
  if (it == controls_.end())
    return;
  if (auto* button = qobject_cast<QAbstractButton*>(it->second))
    button->setText(Q(text));
  else if (auto* label = qobject_cast<QLabel*>(it->second))
    label->setText(Q(text));
  else if (auto* group = qobject_cast<QGroupBox*>(it->second))
    group->setTitle(Q(text));
}

// Call this before rows are added: SetRow copies the first column's alignment from the header when
// it makes a row.
void PlaylistPageWidget::SetColumns(const std::vector<PlaylistColumn>& columns) {
  list_->setColumnCount(static_cast<int>(columns.size()));
  QStringList titles;
  for (const PlaylistColumn& c : columns)
    titles << Q(c.title);
  list_->setHeaderLabels(titles);
  const QFontMetrics metrics = list_->header()->fontMetrics();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    const PlaylistColumn& c = columns[static_cast<size_t>(i)];
    // A negative width asks for one that fits the title: a title 45 pixels wide gives 65, while a
    // width of 0 or more is used as it is.
    const int width = c.width >= 0 ? c.width : metrics.horizontalAdvance(Q(c.title)) + 20;
    list_->header()->resizeSection(i, width);
    if (c.rightAligned)
      list_->headerItem()->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
  }
}

// A row that exists is rewritten. Any other number appends one at the end: with three rows, 3 and
// 7 both make the fourth, so new rows must be set in order.
void PlaylistPageWidget::SetRow(int row, const PlaylistRow& texts) {
  QTreeWidgetItem* item = row < list_->topLevelItemCount() ? list_->topLevelItem(row) : nullptr;
  if (!item) {
    item = new QTreeWidgetItem;
    list_->addTopLevelItem(item);
    item->setTextAlignment(0, Qt::Alignment(list_->headerItem()->textAlignment(0)));
  }
  item->setText(0, Q(texts.track));
  item->setText(1, Q(texts.title));
  item->setText(2, Q(texts.length));
  item->setText(3, Q(texts.path));
}

// takeTopLevelItem hands over the item, hence the delete; an unknown row gives null, and nothing
// happens. Later rows move up by one, so several must be removed from the highest down.
void PlaylistPageWidget::RemoveRow(int row) {
  delete list_->takeTopLevelItem(row);
}

int PlaylistPageWidget::RowCount() const {
  return list_->topLevelItemCount();
}

// Walks the rows so that the numbers come in ascending order; the widget's own list of selected
// items promises no order.
std::vector<int> PlaylistPageWidget::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected())
      rows.push_back(i);
  return rows;
}

void PlaylistPageWidget::SelectRow(int row, bool selected) {
  if (QTreeWidgetItem* item = list_->topLevelItem(row))
    item->setSelected(selected);
}

void PlaylistPageWidget::EnableControl(int id, bool enable) {
  if (auto it = controls_.find(id); it != controls_.end())
    it->second->setEnabled(enable);
}

bool PlaylistPageWidget::IsNormalizeChecked() const {
  return normalize_->isChecked();
}

void PlaylistPageWidget::SetNormalizeChecked(bool checked) {
  normalize_->setChecked(checked);
}

void PlaylistPageWidget::SetTimeScale(const TimeScaleModel& scale) {
  scale_->SetModel(scale);
}

void PlaylistPageWidget::ShowMessage(MessageKind kind, const std::string& text) {
  // While the Add dialog is open a message must lie over that dialog, not over the page beneath
  // it, which is blocked.
  QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
  QMessageBox box(kind == MessageKind::kExclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                  QApplication::applicationDisplayName(), Q(text), QMessageBox::Ok, parent);
  // File names are shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void PlaylistPageWidget::RunAddDialog(
    const AddDialogSpec& spec, const std::function<void(const std::vector<std::string>&)>& onAdd) {
  AddFilesDialog dialog(this, spec, onAdd);
  dialog.exec();
}

void PlaylistPageWidget::BeginBusy(const std::string& text, int delayMs) {
  // The cursor is pushed once however often this is called, as EndBusy pops it once; text, delay
  // and clock start anew.
  if (!busy_)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  busy_ = true;
  busyText_ = text;
  busyDelayMs_ = delayMs;
  busyTime_.start();
}

void PlaylistPageWidget::StillBusy() {
  // The files are added on this thread: the box comes, and is drawn, between
  // two of them.
  if (!busy_)
    return;
  // With a delay of 500, a call at 300 ms shows nothing and one at 600 ms brings the box. It has
  // no Cancel, as the callback is null.
  if (!busyBox_ && busyTime_.elapsed() >= busyDelayMs_) {
    busyBox_ = new PleaseWaitBox(window(), busyText_, std::string(), nullptr);
    busyBox_->show();
  }
  // Clicks and keys are held back, so the user cannot start another action while files are being
  // added.
  if (busyBox_)
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PlaylistPageWidget::EndBusy() {
  // The box pops its own wait cursor in its destructor, then the page's is popped below. Without a
  // BeginBusy nothing happens.
  delete busyBox_;
  busyBox_ = nullptr;
  if (busy_)
    QApplication::restoreOverrideCursor();
  busy_ = false;
}

// Takes files dropped on the page beside the list, which handles drops over itself.
void PlaylistPageWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!PlaylistListWidget::LocalFiles(event->mimeData()).empty())
    event->acceptProposedAction();
}

void PlaylistPageWidget::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = PlaylistListWidget::LocalFiles(event->mimeData());
  if (files.empty())
    return;
  event->acceptProposedAction();
  page_.OnFilesDropped(files);
}

}  // namespace tesmond::qt
