#include "wizard/playlist.h"

#include "wizard/decoder_base.h"
#include "wizard/engine_manager.h"
#include "wizard/track_progress.h"

namespace tesmond {

std::string TitleOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t point = name.rfind('.');
  if (point != std::string::npos && point > 0)
    name.resize(point);
  return name;
}

int CPlaylist::Insert(const PlaylistEntry& entry, int index) {
  if (index < 0 || index > GetCount())
    index = GetCount();
  entries_.insert(entries_.begin() + index, entry);
  return index;
}

void CPlaylist::Remove(int index) {
  if (index < 0 || index >= GetCount())
    return;
  entries_.erase(entries_.begin() + index);
}

void CPlaylist::Move(int from, int to) {
  if (from < 0 || from >= GetCount())
    return;
  const PlaylistEntry moved = entries_[static_cast<size_t>(from)];
  Remove(from);
  Insert(moved, to);
}

void CPlaylist::RemoveInvalid() {
  for (int i = GetCount() - 1; i >= 0; --i) {
    if (entries_[static_cast<size_t>(i)].invalid)
      Remove(i);
  }
}

zelk::Ref<zelk::IDataStream> CPlaylist::MakeFileStream(const std::string& path) {
  zelk::Ref<zelk::IManager> manager = GetManager();
  if (!manager)
    return nullptr;
  auto name = zelk::adopt(manager->CreateString(path.c_str()));
  if (!name)
    return nullptr;
  return zelk::adopt(manager->CreateFileStream(name.get(), 0, 0));
}

zelk::Ref<IDecoderFactory> CPlaylist::FindDecoderFor(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t point = path.rfind('.');
  if (point == std::string::npos || (slash != std::string::npos && point < slash))
    return nullptr;
  return zelk::adopt(registry_.FindDecoder(path.c_str() + point + 1));
}

bool CPlaylist::Probe(int index) {
  if (index < 0 || index >= GetCount())
    return false;
  PlaylistEntry& entry = GetEntry(index);
  entry.durationMs = 0;
  entry.invalid = true;
  entry.note.clear();
  zelk::Ref<zelk::IDataStream> file = MakeFileStream(entry.path);
  zelk::Ref<IDecoderFactory> decoder = FindDecoderFor(entry.path);
  if (!file || !decoder)
    return false;
  auto stream = zelk::adopt(decoder->CreateStream(file.get()));
  if (stream)
    entry.note = DecoderNote(stream.get());
  if (stream && !stream->HasError()) {
    entry.durationMs = static_cast<uint32_t>(stream->GetDurationMs());
    entry.invalid = false;
  }
  if (stream)
    stream->Reset();
  return !entry.invalid;
}

IAudioStream* CPlaylist::CreateCdAudioStream(int index) {
  if (index < 0 || index >= GetCount())
    return nullptr;
  PlaylistEntry& entry = GetEntry(index);
  zelk::Ref<zelk::IDataStream> file = MakeFileStream(entry.path);
  zelk::Ref<IDecoderFactory> decoder = FindDecoderFor(entry.path);
  auto convert = zelk::adopt(registry_.FindFilter("CONVERT2CDA"));
  if (!file || !decoder || !convert)
    return nullptr;
  auto decoded = zelk::adopt(decoder->CreateStream(file.get()));
  if (!decoded || decoded->HasError())
    return nullptr;
  auto converted = zelk::adopt(convert->Create3(decoded.get()));
  if (!converted || converted->HasError())
    return nullptr;
  return converted.detach();
}

zelk::IDataStream* CPlaylist::CreateTrackStream(int index, void* context,
                                                ProgressCallback callback) {
  if (index < 0 || index >= GetCount())
    return nullptr;
  TrackProgress progress;
  progress.context = context;
  progress.callback = callback;
  progress.passCount = normalize_ ? 2 : 1;
  progress.passIndex = 0;
  auto encoder = zelk::adopt(registry_.FindEncoder("RAWENCODER"));
  auto cd = zelk::adopt(CreateCdAudioStream(index));
  if (normalize_ && cd) {
    auto normalizeFactory = zelk::adopt(registry_.FindFilter("NORMALIZE"));
    zelk::Ref<IAudioStream> normalized;
    if (normalizeFactory)
      normalized = zelk::adopt(normalizeFactory->Create4(cd.get()));
    cd.reset();
    if (normalized) {
      const int32_t passes = normalized->GetPassCount();
      for (int32_t pass = 0; pass < passes; ++pass) {
        normalized->RunPass(pass, &progress, TrackProgress::Report);
      }
      if (!progress.cancelled)
        progress.CompletePass();
      progress.passIndex = 1;
      if (!progress.cancelled)
        cd = normalized;
    }
  }
  PlaylistEntry& entry = GetEntry(index);
  entry.invalid = true;
  entry.durationMs = 0;
  entry.stream.reset();
  if (!cd || !encoder)
    return nullptr;
  entry.durationMs = static_cast<uint32_t>(cd->GetDurationMs());
  entry.stream = zelk::adopt(encoder->CreateStream(cd.get(), &progress, TrackProgress::Report));
  if (!entry.stream)
    return nullptr;
  if (!entry.stream->Test() || !progress.CompletePass()) {
    entry.stream.reset();
    return nullptr;
  }
  entry.invalid = false;
  entry.stream->Reset();
  return zelk::Ref(entry.stream).detach();
}

}  // namespace tesmond
