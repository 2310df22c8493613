/*
 * Keeps three things in step while tracks are added, removed, moved and played: the playlist, the
 * rows of the view and the entry the preview is at. An entry's index is also its row number, so an
 * edit changes the playlist, brings the affected rows up to date and ends in UpdateButtons, which
 * also works out the total time. OnKillActive checks that stored total on Next, so a change that
 * skipped UpdateButtons would be judged by the old length. Create must come before OnSetActive,
 * which uses the frame, and Attach before the handlers that use the view.
 */
#include "wizard/pages/playlist_page.h"

#include <algorithm>

#include "wizard/probe_note.h"
#include "wizard/ui_text.h"

namespace tesmond {
namespace {

constexpr char kOptions[] = "PlaylistOptions";
constexpr char kNormalizeValue[] = "NormalizeAllTracks";

// Where entry `e` is after the playlist moved entry `from` to `to`.
int IndexAfterMove(int e, int from, int to) {
  // Moving 1 to 3 sends entry 1 to 3 and pulls 2 and 3 back to 1 and 2; moving 3 to 1 pushes 1 and
  // 2 on to 2 and 3. Entries outside the two places keep their index.
  if (e == from)
    return to;
  if (from < to && e > from && e <= to)
    return e - 1;
  if (to < from && e >= to && e < from)
    return e + 1;
  return e;
}

}  // namespace

// services_ is declared before preview_ in the class, so it is already filled when preview_ takes
// its opener and poster from it; the parameter has been moved from by then.
CPlaylistDlg::CPlaylistDlg(PlaylistPageServices services)
    : services_(std::move(services)),
      preview_(
          [this](int entry) {
            zelk::Ref<IAudioStream> stream =
                zelk::adopt(services_.playlist->CreateCdAudioStream(entry));
            // The failed entry is only noted here, because the preview asks for the stream; OnPlay
            // reads the note and tells the user.
            if (!stream || stream->HasError())
              unplayable_ = entry;
            return stream;
          },
          services_.openOutput, services_.post),
      scale_(MakeCdTimeScale()) {
  // OnStop does not refresh the controls itself, so Play and Stop follow the preview through this
  // callback.
  preview_.SetOnStateChanged([this] { UpdateButtons(); });
}

bool CPlaylistDlg::Create(IWizardFrame& frame) {
  frame_ = &frame;
  return true;
}

std::string CPlaylistDlg::GetTitle() {
  return services_.appName + ": " + UiText("CPlaylistDlg.PartOfWindowTitle", "Edit Playlist");
}

void CPlaylistDlg::Attach(IPlaylistView* view) {
  view_ = view;
  struct ControlText {
    int id;
    const char* key;
    const char* fallback;
  };
  static constexpr ControlText kTexts[] = {
      {kCtrlRemove, "CPlaylistDlg.ctrlRemove", "&Remove"},
      {kCtrlMoveUp, "CPlaylistDlg.ctrlMoveUp", "Move &Up"},
      {kCtrlMoveDown, "CPlaylistDlg.ctrlMoveDown", "Move &Down"},
      {kCtrlAdd, "CPlaylistDlg.ctrlAdd", "&Add"},
      {kCtrlPlay, "CPlaylistDlg.ctrlPlay", "&Play"},
      {kCtrlStop, "CPlaylistDlg.ctrlStop", "&Stop"},
      {kCtrlNormalize, "CPlaylistDlg.ctrlNormalize", "Normalize volume of all tracks"},
      {kCtrlDescription, "CPlaylistDlg.ctrlPlaylistDesc",
       "All the tracks in the list will be burned to your audio CD. Use the \"Move Up\" and "
       "\"Move Down\" buttons to change the order. You can also add and remove tracks with the "
       "\"Add\" and \"Remove\" buttons."},
  };
  for (const ControlText& t : kTexts)
    view_->SetControlText(t.id, UiText(t.key, t.fallback));
  view_->SetColumns({
      {UiText("CPlaylistDlg.ctrlPlaylist.Track", "Track"), true, -1},
      {UiText("CPlaylistDlg.ctrlPlaylist.Title", "Title"), false, 240},
      {UiText("CPlaylistDlg.ctrlPlaylist.Length", "Length"), false, -1},
      {UiText("CPlaylistDlg.ctrlPlaylist.Filepath", "File Path"), false, 300},
  });
  // Ascending order matters: SetRow appends a row beyond the end, so each entry lands on the row
  // of its own index.
  for (int i = 0; i < services_.playlist->GetCount(); ++i)
    AddListItem(i);
  UpdateButtons();
}

bool CPlaylistDlg::OnSetActive() {
  frame_->ResetButtonTexts();
  frame_->ShowButtons(kButtonExit | kButtonBack | kButtonNext);
  frame_->EnableButton(kButtonBack, false);
  frame_->EnableButton(kButtonExit, true);
  frame_->SetHelpTopic("#200");
  // Only the check box is set here; the playlist gets the value from OnNormalizeClicked or
  // OnKillActive.
  if (view_)
    view_->SetNormalizeChecked(services_.settings->ReadInt(kOptions, kNormalizeValue, 1) != 0);
  return true;
}

bool CPlaylistDlg::OnKillActive(bool forward) {
  const bool normalize = view_ && view_->IsNormalizeChecked();
  // Stored whichever way the page is left, and also when the checks below then keep the page.
  services_.settings->WriteInt(kOptions, kNormalizeValue, normalize ? 1 : 0);
  services_.playlist->SetNormalize(normalize);
  if (forward) {
    const char* key = nullptr;
    const char* fallback = nullptr;
    // The first check that fails picks the message, so one refused Next shows one box. Going back
    // skips the checks.
    if (services_.playlist->GetCount() == 0) {
      key = "CPlaylistDlg.EmptyPlaylist";
      fallback = "Please add at least one song to the playlist";
    } else if (services_.playlist->GetCount() > kMaxTracks) {
      key = "CPlaylistDlg.PlaylistTooManyItems";
      fallback = "Audio CDs cannot contain more than 99 tracks.";
    } else if (totalMinutes_ > kMaxMinutes) {
      // Whole minutes are compared: 100 min 59 s counts as 100 and passes, 101 min is refused.
      key = "CPlaylistDlg.PlaylistTooLong";
      fallback = "Not enough space on CD. Please remove one or more tracks.";
    }
    if (key) {
      view_->ShowMessage(MessageKind::kExclamation, UiText(key, fallback));
      return false;
    }
  }
  // Reached only when the page is really left; after a refused Next the preview plays on.
  preview_.Stop();
  return true;
}

// Serves new entries and changed ones alike, since SetRow appends or replaces. The index must be
// one the playlist has.
void CPlaylistDlg::AddListItem(int index) {
  const PlaylistEntry& entry = services_.playlist->GetEntry(index);
  // Minutes and seconds are worked out apart; a remainder that rounds up to
  // a whole minute is shown as the next minute.
  int64_t minutes = entry.durationMs / 60000;
  int64_t seconds = ((entry.durationMs % 60000) + 500) / 1000;
  // For 119600 ms the minutes are 1 and the remainder 59600 rounds to 60, which becomes 02:00
  // instead of 01:60.
  if (seconds == 60) {
    ++minutes;
    seconds = 0;
  }
  PlaylistRow row;
  row.track = FormatUiText(UiText("Global.Track", "%02d"), {int64_t{index} + 1});
  row.title = entry.title;
  row.length = FormatUiText(UiText("Global.MinSecFormat", "%02d:%02d"), {minutes, seconds});
  row.path = entry.path;
  view_->SetRow(index, row);
}

void CPlaylistDlg::RewriteRows(int from, int to) {
  for (int i = std::max(from, 0); i <= to && i < services_.playlist->GetCount(); ++i)
    AddListItem(i);
}

void CPlaylistDlg::UpdateButtons() {
  if (!view_)
    return;
  const std::vector<int> selected = view_->SelectedRows();
  const bool any = !selected.empty();
  const bool playing = preview_.IsPlaying();
  view_->EnableControl(kCtrlRemove, any);
  // front and back are the lowest and highest selected rows because SelectedRows is ascending. The
  // selection moves as a block, so one row at the edge stops all of it.
  view_->EnableControl(kCtrlMoveUp, any && selected.front() != 0);
  view_->EnableControl(kCtrlMoveDown, any && selected.back() != view_->RowCount() - 1);
  view_->EnableControl(kCtrlPlay, any && !playing);
  view_->EnableControl(kCtrlStop, playing);

  // Summed in milliseconds and then cut to whole seconds, so it can differ from the sum of the
  // rounded rows: two tracks of 90600 ms show 01:31 each, but the total is 03:01.
  uint64_t total = 0;
  for (int i = 0; i < services_.playlist->GetCount(); ++i)
    total += services_.playlist->GetEntry(i).durationMs;
  const uint64_t seconds = total / 1000;
  // Capped before the cast, as a larger count would wrap to a small position.
  scale_.position = static_cast<uint32_t>(std::min<uint64_t>(seconds, UINT32_MAX));
  totalMinutes_ = total / 60000;
  view_->SetTimeScale(scale_);
  view_->SetControlText(
      kCtrlTimeGroup,
      FormatUiText(UiText("CPlaylistDlg.ctrlTimeOnCD", "Duration on Audio CD (%02d:%02d):"),
                   {static_cast<int64_t>(seconds / 60), static_cast<int64_t>(seconds % 60)}));
}

AddDialogSpec CPlaylistDlg::MakeAddDialogSpec() const {
  AddDialogSpec spec;
  spec.title = UiText("Filedialog.WindowText", "Add Tracks");
  spec.addText = UiText("Filedialog.Add", "Add");
  spec.finishText = UiText("Filedialog.Finish", "Finish");
  FileFilter all{UiText("Global.FileExtensionAllMediaFiles", "All Media Files"), {}};
  std::vector<FileFilter> each;
  CPluginRegistry& registry = *services_.registry;
  for (int32_t d = 0; d < registry.GetDecoderCount(); ++d) {
    IDecoderFactory* decoder = registry.GetDecoder(d);
    for (int32_t e = 0; decoder && e < decoder->GetExtensionCount(); ++e) {
      const char* ext = decoder->GetExtension(e);
      if (!ext || !*ext)
        continue;
      const std::string pattern = std::string("*.") + ext;
      all.patterns.push_back(pattern);
      each.push_back(
          {FormatUiText(UiText("Global.FileExtensionDesc", "%s Files"), {std::string(ext)}),
           {pattern}});
    }
  }
  // The combined filter goes first, but only after the loop has given it the pattern of each
  // usable extension; the single filters and the one for all files follow.
  spec.filters.push_back(std::move(all));
  spec.filters.insert(spec.filters.end(), each.begin(), each.end());
  spec.filters.push_back({UiText("Global.FileExtensionAllFiles", "All Files"), {"*"}});
  return spec;
}

void CPlaylistDlg::AddFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // OnAdd comes here without BeginBusy, so the view has to accept this call with no busy box
    // begun.
    view_->StillBusy();
    std::string why;
    // A successful addFile has appended the entry, so the new one is the last. A file that fails
    // gets its message and the loop goes on.
    if (services_.addFile(path, &why))
      AddListItem(services_.playlist->GetCount() - 1);
    else
      view_->ShowMessage(MessageKind::kPlain, FileNotReadText(path, why));
  }
  UpdateButtons();
}

void CPlaylistDlg::OnAdd() {
  view_->RunAddDialog(MakeAddDialogSpec(),
                      [this](const std::vector<std::string>& paths) { AddFiles(paths); });
}

void CPlaylistDlg::OnFilesDropped(const std::vector<std::string>& paths) {
  if (paths.empty())
    return;
  view_->BeginBusy(
      UiText("CPlaylistDlg.AddingFiles", "One moment please...\nadding files to please list"),
      1500);
  AddFiles(paths);
  view_->EndBusy();
}

void CPlaylistDlg::OnRemove() {
  const std::vector<int> selected = view_->SelectedRows();
  if (selected.empty())
    return;
  // From the last selected row backwards, so that removing a row never moves
  // one still to be removed.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    const int row = *it;
    // The preview's entry has to follow its track. With entry 5 and rows 4 and 1 removed, it
    // becomes 4 and then 3.
    if (preview_.entry() == row)
      preview_.Stop();
    else if (preview_.entry() > row)
      preview_.SetEntry(preview_.entry() - 1);
    services_.playlist->Remove(row);
    view_->RemoveRow(row);
  }
  // Removal leaves the old track numbers in the rows that moved up, so they are written again.
  RewriteRows(0, services_.playlist->GetCount() - 1);
  UpdateButtons();
}

void CPlaylistDlg::OnDeleteKey() {
  if (!view_->SelectedRows().empty())
    OnRemove();
}

void CPlaylistDlg::MoveSelection(int delta) {
  std::vector<int> selected = view_->SelectedRows();
  if (selected.empty())
    return;
  const int rows = services_.playlist->GetCount();
  if (delta <= 0) {
    // The row nearest the edge limits the whole block, which keeps the gaps between selected rows:
    // with first row 2, a delta of -3 becomes -2.
    delta = -std::min(-delta, selected.front());
  } else {
    delta = std::min(delta, rows - selected.back() - 1);
    // Going down, the last row moves first. For rows 2 and 3 moved by 1, moving 2 first would push
    // 3 into place 2, and the next step would then move the wrong track.
    std::reverse(selected.begin(), selected.end());
  }
  if (delta == 0) {
    UpdateButtons();
    return;
  }
  for (const int f : selected) {
    const int to = f + delta;
    services_.playlist->Move(f, to);
    if (preview_.entry() >= 0)
      preview_.SetEntry(IndexAfterMove(preview_.entry(), f, to));
    // Every row between the two places moved by one.
    RewriteRows(std::min(f, to), std::max(f, to));
    // RewriteRows changes only the texts, so the selection is carried to the new place by hand;
    // the next move of the selection starts from it.
    view_->SelectRow(f, false);
    view_->SelectRow(to, true);
  }
  UpdateButtons();
}

void CPlaylistDlg::DragTo(int row) {
  if (dragRow_ < 0 || row < 0 || row == dragRow_)
    return;
  MoveSelection(row - dragRow_);
  dragRow_ = row;
}

void CPlaylistDlg::OnPlay() {
  const std::vector<int> selected = view_->SelectedRows();
  if (selected.empty())
    return;
  // Cleared before Play, whose stream callback may set it, so that an earlier failure is not
  // reported again.
  unplayable_ = -1;
  preview_.Play(selected.front());
  if (unplayable_ >= 0) {
    // The file was moved or changed since it was added: silence alone would
    // not tell the user why.
    const std::string& path = services_.playlist->GetEntry(unplayable_).path;
    view_->ShowMessage(MessageKind::kPlain, FileNotReadText(path, FileProblem(path)));
  }
  UpdateButtons();
}

void CPlaylistDlg::OnDoubleClick(int row) {
  const std::vector<int> selected = view_->SelectedRows();
  if (std::find(selected.begin(), selected.end(), row) == selected.end())
    return;
  // The Play button is disabled during a preview but a double click is not, so the running preview
  // is stopped first.
  preview_.Stop();
  OnPlay();
}

void CPlaylistDlg::OnNormalizeClicked() {
  // Takes effect in the playlist at once; the setting is stored when the page is left.
  services_.playlist->SetNormalize(view_->IsNormalizeChecked());
}

}  // namespace tesmond
