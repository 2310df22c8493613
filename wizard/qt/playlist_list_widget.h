// The playlist's list: rows of track, title, length and path; the Delete key,
// dragging the selected rows with the mouse, and files dropped from a file
// manager, each handed to the page.
#pragma once

#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

namespace tesmond::qt {

class PlaylistListWidget final : public QTreeWidget {
 public:
  struct Handlers {
    std::function<void()> deleteKey;
    std::function<void(int row)> beginDrag;
    std::function<void(int row)> dragTo;
    std::function<void()> endDrag;
    std::function<void(const std::vector<std::string>&)> filesDropped;
  };

  explicit PlaylistListWidget(QWidget* parent = nullptr);
  void SetHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

  // The local files among dropped URLs; anything else is left out.
  static std::vector<std::string> LocalFiles(const QMimeData* data);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The row under y (viewport coordinates); above the list the one before the
  // top row, below it the one after, so that dragging scrolls.
  int RowAt(int y) const;

  Handlers handlers_;
  QPoint pressPos_;
  bool pressed_ = false;
  bool dragging_ = false;
};

}  // namespace tesmond::qt
