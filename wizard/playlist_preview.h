// Listening to a track of the playlist before it is burned: its CD audio goes
// to the sound output through two one-second buffers, one filled while the
// other plays, until the track ends, fails or the user stops it. Everything
// here runs on the window thread; the output's notices are posted to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/pcm/pcm_output.h"
#include "wizard/audio/audio_stream.h"
#include "wizard/ui_post.h"
#include "zelk/object.h"

namespace tesmond {

class PlaylistPreview {
 public:
  // The track's CD audio (with a reference for the preview), or null.
  using StreamSource = std::function<zelk::Ref<IAudioStream>(int entry)>;
  using OutputOpener = std::function<std::unique_ptr<platform::PcmOutput>(
      const platform::PcmFormat&, platform::PcmDoneFn)>;

  // One second of CD audio.
  static constexpr uint32_t kBufferBytes = 176400;

  PlaylistPreview(StreamSource source, OutputOpener opener, UiPoster post);
  ~PlaylistPreview();
  PlaylistPreview(const PlaylistPreview&) = delete;
  PlaylistPreview& operator=(const PlaylistPreview&) = delete;

  // Plays the entry; false when its stream cannot be made or no output opens.
  // A preview that plays is stopped first.
  bool Play(int entry);
  // Resets and closes the output and lets the stream go; when it returns,
  // nothing of the preview is left.
  void Stop();

  bool IsPlaying() const { return output_ != nullptr; }
  // The entry being played, or -1.
  int entry() const { return entry_; }
  // The previewed entry moved (the list was reordered).
  void SetEntry(int entry) { entry_ = entry; }

  // Called whenever a preview starts or ends, for the buttons.
  void SetOnStateChanged(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  struct Buffer {
    std::vector<uint8_t> bytes;
    bool queued = false;
  };

  void OnDone(uint64_t generation, uint32_t id);
  // Fills buffer i from the stream and queues it, as far as there is audio.
  void FillAndQueue(uint32_t i);
  bool AnyQueued() const { return buffers_[0].queued || buffers_[1].queued; }

  const StreamSource source_;
  const OutputOpener opener_;
  const UiPoster post_;
  std::function<void()> changed_;

  std::unique_ptr<platform::PcmOutput> output_;
  zelk::Ref<IAudioStream> stream_;
  int entry_ = -1;
  // Notices of an earlier preview that are still on their way are dropped.
  uint64_t generation_ = 0;
  Buffer buffers_[2];
  bool ended_ = false;
  bool pauseQueued_ = false;
  // The buffer whose notice ends the preview, or -1.
  int last_ = -1;
};

}  // namespace tesmond
