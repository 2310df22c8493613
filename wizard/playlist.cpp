/*
 * Keeps the ordered track list and turns its files into CD audio, finding decoders, filters and
 * the encoder in the registry. Adding a file inserts it first and then probes it in place, taking
 * it out again on refusal. Preparing a track chains file, decoder, CD conversion, optional
 * normalizing and encoding, and leaves the tested stream in the list entry. Several tracks can be
 * prepared side by side: workers claim indexes from an atomic counter and share a progress record,
 * which also carries a cancel from one worker to the others. Entries must not be inserted, removed
 * or moved during that time.
 */
#include "wizard/playlist.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>

#include "wizard/audio/decoder_base.h"
#include "wizard/audio/track_progress.h"
#include "wizard/engine_manager.h"
#include "wizard/probe_note.h"

namespace tesmond {

namespace {

// The tracks prepared side by side: each reports its own fraction, and the
// caller hears their mean, one report at a time.
struct SharedProgress {
  void* context = nullptr;
  ProgressCallback callback = nullptr;
  std::mutex lock;
  std::vector<float> fractions;
  float reported = 0;
  // Atomic because workers read it without taking the lock.
  std::atomic<bool> cancelled{false};
};

// Passed as the opaque context of one track's callback, so a report finds its own place in the
// shared fractions.
struct TrackSlot {
  SharedProgress* shared;
  size_t index;

  static bool Report(void* slot, float fraction) {
    auto* self = static_cast<TrackSlot*>(slot);
    SharedProgress& all = *self->shared;
    if (all.cancelled.load())
      return false;
    // Without a callback there is nobody to report to or to cancel, so the work goes on.
    if (!all.callback)
      return true;
    // Held through the callback as well, which keeps reports from overlapping; the callback must
    // therefore not report progress itself.
    std::lock_guard lock(all.lock);
    all.fractions[self->index] = std::max(all.fractions[self->index], fraction);
    float sum = 0;
    for (float f : all.fractions)
      sum += f;
    // With four tracks at 1.0, 0.5, 0 and 0 the caller hears 0.375.
    all.reported = std::max(all.reported, sum / static_cast<float>(all.fractions.size()));
    if (!all.callback(all.context, all.reported))
      all.cancelled.store(true);
    return !all.cancelled.load();
  }
};

}  // namespace

std::string TitleOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t point = name.rfind('.');
  // A leading point is part of the name: ".mix" stays whole, while "a.b.mp3" becomes "a.b".
  if (point != std::string::npos && point > 0)
    name.resize(point);
  return name;
}

int CPlaylist::Insert(const PlaylistEntry& entry, int index) {
  // An index outside 0..count appends, so -1 and a position past the end both give the last place.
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
  // Copied before Remove destroys the element. The target counts in the list without the moved
  // entry: moving 1 to 3 in A B C D gives A C D B.
  const PlaylistEntry moved = entries_[static_cast<size_t>(from)];
  Remove(from);
  Insert(moved, to);
}

void CPlaylist::RemoveInvalid() {
  // Runs backwards so that a removal shifts just the entries already checked.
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
  // A point before the last slash belongs to a folder: "/a.b/song" has no extension and gets no
  // decoder.
  if (point == std::string::npos || (slash != std::string::npos && point < slash))
    return nullptr;
  return zelk::adopt(registry_.FindDecoder(path.c_str() + point + 1));
}

bool CPlaylist::Probe(int index) {
  if (index < 0 || index >= GetCount())
    return false;
  PlaylistEntry& entry = GetEntry(index);
  entry.durationMs = 0;
  // Invalid until a stream without errors proves otherwise, so a missing file, decoder or stream
  // needs no branch of its own.
  entry.invalid = true;
  entry.note.clear();
  zelk::Ref<zelk::IDataStream> file = MakeFileStream(entry.path);
  zelk::Ref<IDecoderFactory> decoder = FindDecoderFor(entry.path);
  zelk::Ref<IAudioStream> stream;
  if (file && decoder)
    stream = zelk::adopt(decoder->CreateStream(file.get()));
  if (stream)
    entry.note = DecoderNote(stream.get());
  if (stream && !stream->HasError()) {
    entry.durationMs = static_cast<uint32_t>(stream->GetDurationMs());
    entry.invalid = false;
  }
  if (stream)
    stream->Reset();
  // A valid entry keeps the decoder's note as a remark; for a refused one it becomes the reason,
  // unless the file itself or its extension explains more.
  if (entry.invalid)
    entry.note = RefusalNote(entry.path, static_cast<bool>(decoder), entry.note);
  return !entry.invalid;
}

bool CPlaylist::Append(const std::string& path, std::string* why) {
  PlaylistEntry entry;
  entry.path = path;
  entry.title = TitleOfPath(path);
  // Probe works on a list index, so the entry has to be in the list before it can be checked.
  const int index = Insert(entry, -1);
  if (Probe(index))
    return true;
  // The reason is copied out first, since removing the entry destroys its note.
  if (why)
    *why = GetEntry(index).note;
  Remove(index);
  return false;
}

// A file that cannot be read at all makes any decoder's complaint about its
// content misleading, so that reason comes first.
std::string CPlaylist::RefusalNote(const std::string& path, bool decoderFound,
                                   const std::string& decoderNote) const {
  std::string problem = FileProblem(path);
  if (!problem.empty())
    return problem;
  if (!decoderFound)
    return UnknownFormatNote(path, KnownExtensions());
  return decoderNote.empty() ? "holds no audio that can be decoded" : decoderNote;
}

std::vector<std::string> CPlaylist::KnownExtensions() const {
  std::vector<std::string> known;
  for (int32_t i = 0; i < registry_.GetDecoderCount(); ++i) {
    IDecoderFactory* decoder = registry_.GetDecoder(i);
    for (int32_t j = 0; decoder && j < decoder->GetExtensionCount(); ++j) {
      const char* extension = decoder->GetExtension(j);
      if (!extension)
        continue;
      std::string lower = extension;
      // The cast to unsigned char matters: tolower is undefined for negative char values other
      // than EOF.
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (std::find(known.begin(), known.end(), lower) == known.end())
        known.push_back(lower);
    }
  }
  return known;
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
  // Gives the reference to the caller; on the earlier returns the local references release what
  // was built.
  return converted.detach();
}

zelk::IDataStream* CPlaylist::CreateTrackStream(int index, void* context,
                                                ProgressCallback callback) {
  if (index < 0 || index >= GetCount())
    return nullptr;
  TrackProgress progress;
  progress.context = context;
  progress.callback = callback;
  // Normalizing counts as a pass of its own before encoding, so progress is split over two passes
  // instead of one.
  progress.passCount = normalize_ ? 2 : 1;
  progress.passIndex = 0;
  auto encoder = zelk::adopt(registry_.FindEncoder("RAWENCODER"));
  auto cd = zelk::adopt(CreateCdAudioStream(index));
  if (normalize_ && cd) {
    auto normalizeFactory = zelk::adopt(registry_.FindFilter("NORMALIZE"));
    zelk::Ref<IAudioStream> normalized;
    if (normalizeFactory)
      normalized = zelk::adopt(normalizeFactory->Create4(cd.get()));
    // From here cd stays null unless normalizing runs to its end. A missing filter or a cancel
    // thus fails the track instead of letting it through at its original level.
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
  // The entry is reset before the outcome is known, so the failing returns below leave it invalid
  // and without a stream.
  entry.invalid = true;
  entry.durationMs = 0;
  entry.stream.reset();
  if (!cd || !encoder)
    return nullptr;
  entry.durationMs = static_cast<uint32_t>(cd->GetDurationMs());
  entry.stream = zelk::adopt(encoder->CreateStream(cd.get(), &progress, TrackProgress::Report));
  if (!entry.stream)
    return nullptr;
  // A false from CompletePass drops the stream even when its test succeeded.
  if (!entry.stream->Test() || !progress.CompletePass()) {
    entry.stream.reset();
    return nullptr;
  }
  entry.invalid = false;
  entry.stream->Reset();
  // The extra reference goes to the caller, while the entry keeps its own.
  return zelk::Ref(entry.stream).detach();
}

bool CPlaylist::CreateTrackStreams(void* context, ProgressCallback callback, unsigned threads) {
  const auto count = static_cast<size_t>(GetCount());
  // hardware_concurrency may return 0 when the number is unknown; the maximum then gives one
  // thread.
  if (threads == 0)
    threads = std::max(1u, std::thread::hardware_concurrency());
  SharedProgress shared;
  shared.context = context;
  shared.callback = callback;
  shared.fractions.assign(count, 0.0f);
  // Sized once up front, because the workers hold pointers to its elements.
  std::vector<TrackSlot> slots(count);
  for (size_t i = 0; i < count; ++i)
    slots[i] = {&shared, i};
  // Each track's chain is its own: a worker touches only its entry, and the
  // list is not changed while the workers run.
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < count && !shared.cancelled.load(); i = next++) {
      // The returned reference is dropped at once; the entry's own keeps the stream alive.
      // Failures are read from the entries at the end.
      zelk::adopt(CreateTrackStream(static_cast<int>(i), &slots[i], TrackSlot::Report));
    }
  };
  std::vector<std::thread> workers;
  // Starts at 1 because the calling thread works too: eight threads and three tracks start two
  // workers. An empty list starts none and ends as true.
  for (size_t t = 1; t < std::min<size_t>(threads, count); ++t)
    workers.emplace_back(work);
  work();
  for (auto& w : workers)
    w.join();
  // Checked before the entries, since tracks not reached after a cancel may still hold valid
  // streams from an earlier call.
  if (shared.cancelled.load())
    return false;
  return std::all_of(entries_.begin(), entries_.end(),
                     [](const PlaylistEntry& e) { return e.stream && !e.invalid; });
}

}  // namespace tesmond
