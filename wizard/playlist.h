// The wizard's ordered list of audio files, one per track of the CD, and the
// chains of streams that turn each file into the track's CD audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wizard/audio/audio_stream.h"
#include "wizard/audio/plugin_registry.h"

namespace tesmond {

struct PlaylistEntry {
  std::string path;
  std::string title;        // file name without folder and extension
  uint32_t durationMs = 0;  // as the decoder tells before decoding; 0 unknown
  bool invalid = false;
  // What the decoder found wrong with the file when it was probed: why it
  // is invalid, or how the track will differ from what the file claims.
  std::string note;
  // The track's CD audio while a write is prepared.
  zelk::Ref<zelk::IDataStream> stream;
};

class CPlaylist {
 public:
  // Decoders and filters come from registry, which must outlive the list.
  explicit CPlaylist(CPluginRegistry& registry) : registry_(registry) {}
  CPlaylist(const CPlaylist&) = delete;
  CPlaylist& operator=(const CPlaylist&) = delete;

  int GetCount() const { return static_cast<int>(entries_.size()); }
  PlaylistEntry& GetEntry(int index) { return entries_.at(static_cast<size_t>(index)); }
  // index -1 appends; returns the new entry's index.
  int Insert(const PlaylistEntry& entry, int index);
  void Remove(int index);
  void Move(int from, int to);
  void RemoveInvalid();
  void SetNormalize(bool normalize) { normalize_ = normalize; }
  bool GetNormalize() const { return normalize_; }

  // Checks that the file can be decoded; fills durationMs, invalid and note
  // (for a refused file always its reason).
  bool Probe(int index);
  // Appends the file at path, titled after its name, and probes it; a file
  // that cannot be decoded is taken out again and false returned, with its
  // reason in *why.
  bool Append(const std::string& path, std::string* why);
  // File stream, decoder and conversion to CD audio; referenced, or null.
  IAudioStream* CreateCdAudioStream(int index);
  // The whole chain of one track, kept in the entry; a reference for the
  // caller, or null. The caller learns of a cancel from its own callback.
  zelk::IDataStream* CreateTrackStream(int index, void* context, ProgressCallback callback);
  // CreateTrackStream for every entry, the preparation passes of several
  // tracks side by side on up to `threads` threads (0: one a processor
  // core); each stream is the one a lone call makes. Progress is the share
  // of all tracks' passes done, reported one call at a time; a cancel stops
  // every track. True when every entry got its stream.
  bool CreateTrackStreams(void* context, ProgressCallback callback, unsigned threads = 0);

 private:
  zelk::Ref<zelk::IDataStream> MakeFileStream(const std::string& path);
  zelk::Ref<IDecoderFactory> FindDecoderFor(const std::string& path);
  // Why the file at path was refused: decoderFound tells whether a decoder
  // claimed it, decoderNote is what that decoder said.
  std::string RefusalNote(const std::string& path, bool decoderFound,
                          const std::string& decoderNote) const;
  // The extensions of the registry's decoders, in lower case, each once.
  std::vector<std::string> KnownExtensions() const;

  CPluginRegistry& registry_;
  bool normalize_ = true;
  std::vector<PlaylistEntry> entries_;
};

// The display title of a path: its file name without folder and extension.
std::string TitleOfPath(const std::string& path);

}  // namespace tesmond
