// The wizard's first page: the playlist as a list of tracks, adding files
// (open dialog or dropped on the list), removing and reordering them, the
// preview, the normalize switch and the time scale. This is the page's logic;
// its window is a thin view behind IPlaylistView.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "wizard/core/app_settings.h"
#include "wizard/pages/main_page.h"
#include "wizard/playlist.h"
#include "wizard/playlist_preview.h"
#include "wizard/time_scale.h"

namespace tesmond {

// The page's controls, by their ids (the view names them ctrl<id>).
enum PlaylistControl : int {
  kCtrlAdd = 1002,
  kCtrlRemove = 1003,
  kCtrlMoveUp = 1004,
  kCtrlMoveDown = 1005,
  kCtrlList = 1006,
  kCtrlTimeGroup = 1007,
  kCtrlTimeScale = 1008,
  kCtrlPlay = 1010,
  kCtrlStop = 1011,
  kCtrlNormalize = 1030,
  kCtrlDescription = 1031,
};

struct PlaylistColumn {
  std::string title;
  bool rightAligned = false;
  int width = -1;  // -1: the title's width and 20 pixels
};

struct PlaylistRow {
  std::string track, title, length, path;
};

// An open dialog's choice of files: a description and its name patterns.
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
};

struct AddDialogSpec {
  std::string title, addText, finishText;
  std::vector<FileFilter> filters;
};

enum class MessageKind { kPlain, kExclamation };

class IPlaylistView {
 public:
  virtual void SetControlText(int id, const std::string& text) = 0;
  virtual void SetColumns(const std::vector<PlaylistColumn>& columns) = 0;
  // A row beyond the end is appended; an existing one is replaced.
  virtual void SetRow(int row, const PlaylistRow& texts) = 0;
  virtual void RemoveRow(int row) = 0;
  virtual int RowCount() const = 0;
  // In ascending order.
  virtual std::vector<int> SelectedRows() const = 0;
  virtual void SelectRow(int row, bool selected) = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  virtual bool IsNormalizeChecked() const = 0;
  virtual void SetNormalizeChecked(bool checked) = 0;
  virtual void SetTimeScale(const TimeScaleModel& scale) = 0;
  virtual void ShowMessage(MessageKind kind, const std::string& text) = 0;
  // Modal until Finish; onAdd runs for every Add with the chosen paths.
  virtual void RunAddDialog(const AddDialogSpec& spec,
                            const std::function<void(const std::vector<std::string>&)>& onAdd) = 0;
  // The please-wait box while dropped files are added: it shows once the
  // work has taken delayMs, looked at after each file.
  virtual void BeginBusy(const std::string& text, int delayMs) = 0;
  virtual void StillBusy() = 0;
  virtual void EndBusy() = 0;

 protected:
  ~IPlaylistView() = default;
};

struct PlaylistPageServices {
  CPlaylist* playlist = nullptr;
  CPluginRegistry* registry = nullptr;
  AppSettings* settings = nullptr;
  std::string appName;
  // Appends and probes a file; false (and nothing added) when it is
  // unusable, with the reason in *why.
  std::function<bool(const std::string& path, std::string* why)> addFile;
  PlaylistPreview::OutputOpener openOutput;
  UiPoster post;
};

class CPlaylistDlg final : public CMainPage {
 public:
  // The limits of an audio CD that Next checks.
  static constexpr int kMaxTracks = 99;
  static constexpr uint64_t kMaxMinutes = 100;

  explicit CPlaylistDlg(PlaylistPageServices services);

  // The view exists from here on; fills it.
  void Attach(IPlaylistView* view);

  // CMainPage
  bool Create(IWizardFrame& frame) override;
  std::string GetTitle() override;
  bool OnSetActive() override;
  bool OnKillActive(bool forward) override;

  // What the view reports.
  void OnAdd();
  void OnRemove();
  void OnDeleteKey();
  void OnMoveUp() { MoveSelection(-1); }
  void OnMoveDown() { MoveSelection(1); }
  void OnPlay();
  void OnStop() { preview_.Stop(); }
  void OnNormalizeClicked();
  void OnListClicked() { UpdateButtons(); }
  void OnDoubleClick(int row);
  void OnFilesDropped(const std::vector<std::string>& paths);
  // Dragging selected rows with the mouse: the focused row, then the row
  // under the mouse as it moves.
  void BeginDrag(int row) { dragRow_ = row; }
  void DragTo(int row);
  void EndDrag() { dragRow_ = -1; }
  // Moves the selected rows by delta, as far as the list allows.
  void MoveSelection(int delta);

  void AddListItem(int index);
  void UpdateButtons();
  AddDialogSpec MakeAddDialogSpec() const;
  uint64_t totalMinutes() const { return totalMinutes_; }
  bool previewing() const { return preview_.IsPlaying(); }

 private:
  void AddFiles(const std::vector<std::string>& paths);
  void RewriteRows(int from, int to);

  PlaylistPageServices services_;
  IWizardFrame* frame_ = nullptr;
  IPlaylistView* view_ = nullptr;
  PlaylistPreview preview_;
  TimeScaleModel scale_;
  uint64_t totalMinutes_ = 0;
  int dragRow_ = -1;
  int unplayable_ = -1;  // the entry Play could not make a stream of
};

}  // namespace tesmond
