#include "wizard/pages/disc_preparation.h"

#include <filesystem>
#include <system_error>

#include "wizard/audio/track_progress.h"
#include "wizard/ui_text.h"
#include "zelk/message_codes.h"

namespace tesmond::pages {

namespace {

// CD audio: 2352 bytes a block, 75 blocks a second.
constexpr int64_t kBlocksPerSecond = 75;

// The engine adds every cached track to the end of one file. What an
// earlier try of this run left there (a stopped or failed write, a stopped
// caching) is never read again, so each try after going back would add a
// whole disc to it. Streams of an earlier disc that are still open go on
// reading the file they opened.
void StartCacheAfresh(zelk::IManager& manager) {
  zelk::Ref<zelk::IString> name = zelk::adopt(manager.GetTempFileName());
  if (!name || !name->GetText())
    return;
  std::error_code error;
  const std::filesystem::path path(name->GetText());
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)) &&
      std::filesystem::file_size(path, error) > 0 && !error)
    manager.DeleteTempFile();
}

// The playlist's duration passes the first check, yet the pauses between the
// tracks and each track's last part-filled block can still overfill the disc.
// The engine's refusal names no amount; this line does, and says what helps.
std::string ShortfallLine(zelk::IManager* manager, zelk::IValueBag* params) {
  zelk::Ref<zelk::IString> name = zelk::adopt(manager->CreateString("BLOCKS"));
  int32_t blocks = 0;
  if (!params || !name || !params->GetInt(name.get(), &blocks) || blocks <= 0)
    return std::string();
  const int64_t seconds = (int64_t{blocks} + kBlocksPerSecond - 1) / kBlocksPerSecond;
  return FormatUiText(UiText("CWriteStatusDlg.CapacityShortBy",
                             "With the pauses between the tracks the playlist needs more room than "
                             "the CD in the recorder has free; missing: %d s (blocks: %d). Remove "
                             "or shorten a track, or insert an empty CD with more space."),
                      {seconds, int64_t{blocks}});
}

}  // namespace

Capacity CheckCapacity(uint64_t totalDurationMs, int32_t remainingBlocks) {
  Capacity c;
  c.capacitySeconds = remainingBlocks > 0 ? remainingBlocks / kBlocksPerSecond : 0;
  c.neededSeconds = static_cast<int64_t>((totalDurationMs + 999) / 1000);
  c.fits = c.capacitySeconds >= c.neededSeconds;
  return c;
}

std::string CapacityMessage(const Capacity& c) {
  return FormatUiText(UiText("CWriteOptionsDlg.NotEnoughSpaceOnCD",
                             "The CD in the recorder only has space for %d minutes of music.\nYour "
                             "playlist has a total duration of %d minutes and %d seconds."),
                      {c.capacitySeconds / 60, c.neededSeconds / 60, c.neededSeconds % 60});
}

void ReleaseStreams(CPlaylist& playlist) {
  for (int i = 0; i < playlist.GetCount(); ++i)
    playlist.GetEntry(i).stream.reset();
}

bool AnalyzeTracks(IWizardState& state, zelk::ICD* disc, const StepMessage& message,
                   const StepLine& line, void* context, ProgressCallback callback) {
  CPlaylist& playlist = state.GetPlaylist();
  uint64_t totalMs = 0;
  for (int i = 0; i < playlist.GetCount(); ++i)
    totalMs += playlist.GetEntry(i).durationMs;
  const Capacity capacity = CheckCapacity(totalMs, disc->GetRemainingBlocks());
  if (!capacity.fits) {
    message(BoxIcon::kExclamation, CapacityMessage(capacity));
    return false;
  }
  TrackProgress progress;
  progress.context = context;
  progress.callback = callback;
  progress.passCount = playlist.GetCount();
  bool ok = true;
  for (int j = 0; j < playlist.GetCount(); ++j) {
    progress.passIndex = j;
    zelk::Ref<zelk::IDataStream> stream =
        zelk::adopt(playlist.CreateTrackStream(j, &progress, &TrackProgress::Report));
    if (stream) {
      if (!stream->Reset())
        ok = false;
      continue;
    }
    ok = false;
    if (progress.cancelled)
      break;
    // The engine's lines before this one tell why, but not which file; the
    // box names the title only, which two files may share.
    line(FormatUiText(UiText("CWriteStatusDlg.CouldNotReadFile", "Could not read %s"),
                      {playlist.GetEntry(j).path}));
    message(BoxIcon::kExclamation,
            FormatUiText(UiText("CWriteOptionsDlg.CouldNotReadSong", "Could not read %s."),
                         {playlist.GetEntry(j).title}));
  }
  if (!ok)
    ReleaseStreams(playlist);
  return ok;
}

bool CacheTracks(IWizardState& state, const StepMessage& message,
                 const std::atomic<bool>& stopped) {
  CPlaylist& playlist = state.GetPlaylist();
  zelk::Ref<zelk::IManager> manager = state.GetManager();
  if (manager)
    StartCacheAfresh(*manager);
  for (int i = 0; i < playlist.GetCount(); ++i) {
    PlaylistEntry& entry = playlist.GetEntry(i);
    zelk::Ref<zelk::IDataStream> cached;
    if (manager && entry.stream)
      cached = zelk::adopt(manager->CacheStreamToTempFile(entry.stream.get()));
    const bool usable = cached && cached->Reset() && !cached->HasError();
    entry.stream = cached;
    if (!usable) {
      if (!stopped.load()) {
        message(BoxIcon::kExclamation,
                FormatUiText(UiText("CWriteOptionsDlg.CouldNotCacheSong", "Could not cache %s."),
                             {entry.title}));
      }
      ReleaseStreams(playlist);
      return false;
    }
  }
  return true;
}

bool CreateDiscLayout(IWizardState& state, zelk::ICD* disc, zelk::IRecorder* recorder,
                      const StepMessage& message) {
  CPlaylist& playlist = state.GetPlaylist();
  zelk::Ref<zelk::ISession> session = zelk::adopt(disc->CreateSession());
  if (!session) {
    ReleaseStreams(playlist);
    return false;
  }
  bool ok = true;
  for (int i = 0; i < playlist.GetCount() && ok; ++i) {
    PlaylistEntry& entry = playlist.GetEntry(i);
    zelk::Ref<zelk::ITrack> track =
        zelk::adopt(session->CreateTrack(zelk::kTrackTypeAudio, zelk::kIdTrack2));
    ok = track && entry.stream && track->AttachDataStream(entry.stream.get());
    entry.stream.reset();
  }
  if (ok) {
    disc->SetMultisession(false);
    disc->SetFinalized(true);
    ok = recorder->CanCDBeWritten(disc, &state.GetWriteSettings(), 0);
    if (!ok) {
      zelk::Ref<zelk::IManager> manager = state.GetManager();
      if (manager) {
        zelk::Ref<zelk::IValueBag> params = zelk::adopt(manager->GetLastErrorParams(recorder));
        const int32_t code = manager->GetLastErrorCode(recorder);
        zelk::Ref<zelk::IString> text = zelk::adopt(manager->FormatMessageText(code, params.get()));
        std::string shown = text ? text->GetText() : std::string();
        // The engine's refusal of a plan that does not fit on the disc.
        if (code == zelk::kMsgCapacityExceeded) {
          const std::string shortfall = ShortfallLine(manager.get(), params.get());
          if (!shortfall.empty())
            shown += "\n" + shortfall;
        }
        message(BoxIcon::kExclamation, shown);
      }
    }
  }
  if (!ok) {
    // The tracks go with the session, and with them the streams.
    disc->RemoveSession(session.get());
    ReleaseStreams(playlist);
  }
  return ok;
}

}  // namespace tesmond::pages
