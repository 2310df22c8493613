#include "wizard/playlist_preview.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tesmond {
namespace {

// A stream that has nothing yet (a read of 0 bytes without its end) is asked
// again after a short pause that the device itself paces, so the preview
// neither ends nor spins.
constexpr uint32_t kPauseId = 2;
constexpr std::array<uint8_t, 4410> kPause{};  // 25 ms of silence

}  // namespace

PlaylistPreview::PlaylistPreview(StreamSource source, OutputOpener opener, UiPoster post)
    : source_(std::move(source)), opener_(std::move(opener)), post_(std::move(post)) {}

PlaylistPreview::~PlaylistPreview() {
  changed_ = nullptr;
  Stop();
}

bool PlaylistPreview::Play(int entry) {
  Stop();
  zelk::Ref<IAudioStream> stream = source_(entry);
  if (!stream || stream->HasError())
    return false;
  const uint64_t generation = ++generation_;
  auto output = opener_(platform::PcmFormat{}, [post = post_, this, generation](uint32_t id) {
    post([this, generation, id] { OnDone(generation, id); });
  });
  if (!output)
    return false;
  output_ = std::move(output);
  stream_ = std::move(stream);
  entry_ = entry;
  ended_ = false;
  pauseQueued_ = false;
  last_ = -1;
  for (Buffer& b : buffers_) {
    b.bytes.assign(kBufferBytes, 0);
    b.queued = false;
  }
  if (changed_)
    changed_();
  FillAndQueue(0);
  if (output_)
    FillAndQueue(1);
  return true;
}

void PlaylistPreview::Stop() {
  if (!output_)
    return;
  // Notices that Reset gives, and any still queued to the window thread,
  // belong to this generation and are dropped.
  ++generation_;
  output_->Close();
  output_.reset();
  stream_.reset();
  for (Buffer& b : buffers_) {
    b.bytes.clear();
    b.bytes.shrink_to_fit();
    b.queued = false;
  }
  entry_ = -1;
  if (changed_)
    changed_();
}

void PlaylistPreview::FillAndQueue(uint32_t i) {
  Buffer& buffer = buffers_[i];
  if (ended_ || buffer.queued)
    return;
  uint32_t size = 0;
  bool failed = false;
  while (size < kBufferBytes && !stream_->IsEOF()) {
    uint32_t got = 0;
    AudioFormat format{};
    if (!stream_->Read(buffer.bytes.data() + size, kBufferBytes - size, &got, &format) ||
        stream_->HasError()) {
      failed = true;
      break;
    }
    size += std::min(got, kBufferBytes - size);
    if (got == 0)
      break;
  }
  ended_ = failed || stream_->IsEOF();
  if (size > 0) {
    // The end of the track is followed by silence to the end of the buffer;
    // a stream that failed plays what it gave and nothing after it.
    const bool endOfTrack = ended_ && !failed;
    if (endOfTrack)
      std::memset(buffer.bytes.data() + size, 0, kBufferBytes - size);
    const uint32_t length = endOfTrack ? kBufferBytes : size;
    buffer.queued = output_->Queue(buffer.bytes.data(), length, i);
    if (ended_)
      last_ = static_cast<int>(i);
    return;
  }
  if (ended_) {
    // Nothing more to play: the buffer still playing is the last one.
    const uint32_t other = 1 - i;
    if (buffers_[other].queued)
      last_ = static_cast<int>(other);
    else
      Stop();
    return;
  }
  if (!AnyQueued() && !pauseQueued_)
    pauseQueued_ = output_->Queue(kPause.data(), kPause.size(), kPauseId);
}

void PlaylistPreview::OnDone(uint64_t generation, uint32_t id) {
  if (generation != generation_ || !output_)
    return;
  if (id == kPauseId) {
    pauseQueued_ = false;
  } else {
    buffers_[id].queued = false;
    if (static_cast<int>(id) == last_) {
      Stop();
      return;
    }
  }
  // The buffer just played is refilled first; the other one too when it had
  // nothing to play last time.
  const uint32_t first = id < 2 ? id : 0;
  FillAndQueue(first);
  if (output_)
    FillAndQueue(1 - first);
}

}  // namespace tesmond
