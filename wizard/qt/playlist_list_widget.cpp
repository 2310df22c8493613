/*
 * Shows the playlist as a flat list and turns the Delete key, mouse drags and file drops into
 * calls of the handlers; it moves no rows itself. A press on a row arms a drag, the first move
 * beyond the system's drag distance begins it, further moves report the row under the pointer, and
 * the release ends it. pressed_ and dragging_ hold that state between the events. A handler that
 * is not set is skipped.
 */
#include "wizard/qt/playlist_list_widget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace tesmond::qt {

PlaylistListWidget::PlaylistListWidget(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // Rows are dragged by the mouse handlers below, so Qt's own item dragging stays off and only
  // drops are taken.
  setDragDropMode(QAbstractItemView::DropOnly);
  header()->setStretchLastSection(true);
  header()->setSectionsMovable(false);
}

std::vector<std::string> PlaylistListWidget::LocalFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls())
    return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty())
      files.push_back(url.toLocalFile().toStdString());
  return files;
}

void PlaylistListWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    if (handlers_.deleteKey)
      handlers_.deleteKey();
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

int PlaylistListWidget::RowAt(int y) const {
  const int count = topLevelItemCount();
  if (count == 0)
    return -1;
  // y is brought into the viewport to find the edge row, then one step is added. With a height of
  // 200 and rows 5 to 14 in view, y = 250 looks at 199, finds 14 and gives 15, or 14 if that is
  // the last.
  const int inside = std::clamp(y, 0, std::max(viewport()->height() - 1, 0));
  QTreeWidgetItem* item = itemAt(QPoint(1, inside));
  int row = item ? indexOfTopLevelItem(item) : count - 1;
  if (y < 0)
    --row;
  else if (y >= viewport()->height())
    ++row;
  return std::clamp(row, 0, count - 1);
}

void PlaylistListWidget::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  pressed_ = event->button() == Qt::LeftButton && itemAt(event->position().toPoint());
  pressPos_ = event->position().toPoint();
  dragging_ = false;
}

void PlaylistListWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
    QTreeWidget::mouseMoveEvent(event);
    return;
  }
  // From here the base class sees no moves, as it would stretch the selection over the rows
  // passed.
  const QPoint pos = event->position().toPoint();
  if (!dragging_) {
    if ((pos - pressPos_).manhattanLength() < QApplication::startDragDistance())
      return;
    dragging_ = true;
    if (handlers_.beginDrag)
      handlers_.beginDrag(currentIndex().row());
  }
  const int row = RowAt(pos.y());
  if (row < 0)
    return;
  QTreeWidgetItem* item = topLevelItem(row);
  scrollToItem(item);
  // Only the current row moves on; NoUpdate leaves the selected rows as they are, since they are
  // what is being dragged.
  selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
  if (handlers_.dragTo)
    handlers_.dragTo(row);
}

void PlaylistListWidget::mouseReleaseEvent(QMouseEvent* event) {
  const bool dragged = dragging_;
  pressed_ = dragging_ = false;
  if (dragged) {
    // The rows moved with the selection; a click's deferred selection change
    // would undo that.
    if (handlers_.endDrag)
      handlers_.endDrag();
    event->accept();
    return;
  }
  QTreeWidget::mouseReleaseEvent(event);
}

void PlaylistListWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).empty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void PlaylistListWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFiles(event->mimeData()).empty())
    event->acceptProposedAction();
  else
    event->ignore();
}

// The base class is not called, so dropped files get into the list only by way of the handler.
void PlaylistListWidget::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = LocalFiles(event->mimeData());
  if (files.empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  if (handlers_.filesDropped)
    handlers_.filesDropped(files);
}

}  // namespace tesmond::qt
