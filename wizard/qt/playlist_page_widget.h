// The playlist page's window: a thin view over CPlaylistDlg.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <map>

#include "wizard/pages/playlist_page.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace tesmond::qt {

class PlaylistListWidget;
class PleaseWaitBox;
class TimeScaleWidget;

// It holds CPlaylistDlg by reference and does not own it, so the page logic has to outlive the
// widget; RunFrame declares the logic before the window and resets the window before returning.
// The frame is given the widget and the logic as two separate arguments, as this widget is not a
// CMainPage itself.
class PlaylistPageWidget : public QWidget, public IPlaylistView {
 public:
  PlaylistPageWidget(CPlaylistDlg& page, QWidget* parent = nullptr);

  // IPlaylistView
  void SetControlText(int id, const std::string& text) override;
  void SetColumns(const std::vector<PlaylistColumn>& columns) override;
  void SetRow(int row, const PlaylistRow& texts) override;
  void RemoveRow(int row) override;
  int RowCount() const override;
  std::vector<int> SelectedRows() const override;
  void SelectRow(int row, bool selected) override;
  void EnableControl(int id, bool enable) override;
  bool IsNormalizeChecked() const override;
  void SetNormalizeChecked(bool checked) override;
  void SetTimeScale(const TimeScaleModel& scale) override;
  void ShowMessage(MessageKind kind, const std::string& text) override;
  void RunAddDialog(const AddDialogSpec& spec,
                    const std::function<void(const std::vector<std::string>&)>& onAdd) override;
  void BeginBusy(const std::string& text, int delayMs) override;
  void StillBusy() override;
  void EndBusy() override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QPushButton* AddButton(int id);

  CPlaylistDlg& page_;
  PlaylistListWidget* list_;
  TimeScaleWidget* scale_;
  QGroupBox* timeGroup_;
  QCheckBox* normalize_;
  QLabel* description_;
  // Keyed by control id. Look ids up with find or at: operator[] would add a null entry for an
  // unknown id.
  std::map<int, QWidget*> controls_;
  bool busy_ = false;
  std::string busyText_;
  int busyDelayMs_ = 0;
  QElapsedTimer busyTime_;
  // Null while there is no box. The type is only declared here, so code that deletes it needs the
  // full definition.
  PleaseWaitBox* busyBox_ = nullptr;
};

}  // namespace tesmond::qt
