#include "wizard/playlist_preview.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/clock.h"
#include "wizard_test_support.h"
#include "zelk/object_impl.h"

namespace tesmond {
namespace {

using testkit::Bytes;
constexpr uint32_t kSecond = PlaylistPreview::kBufferBytes;

// CD audio whose every byte is non-zero, so silence is told from audio. It
// can fail after a given number of bytes and answer empty reads in between.
class ScriptedAudio final : public zelk::Object<IAudioStream, kIdAudioStream> {
 public:
  explicit ScriptedAudio(uint64_t length) : length_(length) {}

  bool Read(void* buffer, uint32_t size, uint32_t* got, AudioFormat* format) override {
    ++reads;
    *format = kCdAudioFormat;
    *got = 0;
    if (position_ >= failAt) {
      error_ = true;
      return false;
    }
    if (emptyAt == position_ && emptyReads > 0) {
      --emptyReads;
      return true;
    }
    uint64_t n = std::min<uint64_t>({size, length_ - position_, failAt - position_});
    if (emptyAt > position_)
      n = std::min(n, emptyAt - position_);
    std::memset(buffer, 0x5A, n);
    position_ += n;
    *got = static_cast<uint32_t>(n);
    return true;
  }
  bool SkipBlock(uint32_t*, AudioFormat*) override { return false; }
  bool Reset() override { return true; }
  uint64_t GetDurationMs() override { return length_ * 1000 / kSecond; }
  uint64_t GetLength() override { return length_; }
  bool Analyze(void*, ProgressCallback) override { return true; }
  bool RunPass(int32_t, void*, ProgressCallback) override { return true; }
  int32_t GetPassCount() override { return 0; }
  bool IsEOF() override { return position_ == length_; }
  bool HasError() override { return error_; }
  bool IsOk() override { return !error_; }
  void GetFormat(AudioFormat* out) override { *out = kCdAudioFormat; }

  uint64_t failAt = UINT64_MAX;
  uint64_t emptyAt = UINT64_MAX;
  int emptyReads = 0;
  int reads = 0;

 private:
  uint64_t length_;
  uint64_t position_ = 0;
  bool error_ = false;
};

int32_t RefCount(zelk::IObject* o) {
  const int32_t n = o->AddRef() - 1;
  o->Release();
  return n;
}

struct QueuedBuffer {
  Bytes bytes;
  uint32_t id;
};

// An output that keeps what it is given; the test plays a buffer by giving
// its notice.
struct FakeOutputState {
  std::vector<QueuedBuffer> queued;
  std::deque<uint32_t> pending;
  platform::PcmDoneFn done;
  int opened = 0;
  int closed = 0;
  bool refuseOpen = false;
};

class FakeOutput final : public platform::PcmOutput {
 public:
  explicit FakeOutput(FakeOutputState& s) : s_(s) {}
  ~FakeOutput() override { Close(); }
  bool Queue(const uint8_t* data, size_t size, uint32_t id) override {
    s_.queued.push_back({Bytes(data, data + size), id});
    s_.pending.push_back(id);
    return true;
  }
  void Reset() override {
    while (!s_.pending.empty()) {
      s_.done(s_.pending.front());
      s_.pending.pop_front();
    }
  }
  void Close() override {
    if (closed_)
      return;
    Reset();
    closed_ = true;
    ++s_.closed;
  }

 private:
  FakeOutputState& s_;
  bool closed_ = false;
};

class PlaylistPreviewTest : public ::testing::Test {
 protected:
  PlaylistPreview MakePreview() {
    return PlaylistPreview(
        [this](int entry) -> zelk::Ref<IAudioStream> {
          lastEntry = entry;
          return zelk::Ref<IAudioStream>::share(stream.get());
        },
        [this](const platform::PcmFormat& format,
               platform::PcmDoneFn done) -> std::unique_ptr<platform::PcmOutput> {
          EXPECT_EQ(format.sampleRate, 44100u);
          EXPECT_EQ(format.channels, 2u);
          EXPECT_EQ(format.bitsPerSample, 16u);
          if (out.refuseOpen)
            return nullptr;
          ++out.opened;
          out.done = std::move(done);
          return std::make_unique<FakeOutput>(out);
        },
        [this](UiCall call) { posted.push_back(std::move(call)); });
  }

  // Plays the oldest queued buffer to its end and runs what that posted.
  void PlayOne() {
    ASSERT_FALSE(out.pending.empty());
    const uint32_t id = out.pending.front();
    out.pending.pop_front();
    out.done(id);
    RunPosted();
  }
  void RunPosted() {
    while (!posted.empty()) {
      UiCall call = std::move(posted.front());
      posted.pop_front();
      call();
    }
  }
  static size_t AudioBytes(const Bytes& b) {
    return static_cast<size_t>(std::count(b.begin(), b.end(), 0x5A));
  }

  zelk::Ref<ScriptedAudio> stream;
  FakeOutputState out;
  std::deque<UiCall> posted;
  int lastEntry = -1;
};

TEST_F(PlaylistPreviewTest, PlaysTheTrackInSecondBuffersAndStopsAtItsEnd) {
  struct Case {
    uint64_t length;
    std::vector<size_t> audioPerBuffer;
  };
  // Each buffer is a whole second; the end of a track is followed by silence,
  // and a track that ends with a buffer gets no buffer of silence after it.
  const Case cases[] = {
      {kSecond * 3 / 2, {kSecond, kSecond / 2}},
      {kSecond, {kSecond}},
      {kSecond * 2, {kSecond, kSecond}},
      {kSecond * 3 + 4, {kSecond, kSecond, kSecond, 4}},
      {4, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    out = FakeOutputState{};
    stream = zelk::adopt(new ScriptedAudio(c.length));
    PlaylistPreview preview = MakePreview();
    int changes = 0;
    preview.SetOnStateChanged([&] { ++changes; });
    ASSERT_TRUE(preview.Play(3));
    EXPECT_EQ(lastEntry, 3);
    EXPECT_TRUE(preview.IsPlaying());
    EXPECT_EQ(preview.entry(), 3);
    while (preview.IsPlaying() && !out.pending.empty())
      PlayOne();
    EXPECT_FALSE(preview.IsPlaying());
    EXPECT_EQ(preview.entry(), -1);
    EXPECT_EQ(out.closed, 1);
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(out.queued.size(), c.audioPerBuffer.size());
    for (size_t i = 0; i < out.queued.size(); ++i) {
      EXPECT_EQ(out.queued[i].bytes.size(), kSecond);
      EXPECT_EQ(out.queued[i].id, i % 2);
      EXPECT_EQ(AudioBytes(out.queued[i].bytes), c.audioPerBuffer[i]);
    }
  }
}

TEST_F(PlaylistPreviewTest, AStreamThatFailsEndsThePreviewWithoutSilence) {
  struct Case {
    uint64_t failAt;
    std::vector<size_t> sizes;
  };
  const Case cases[] = {
      {kSecond + 35280, {kSecond, 35280}},  // what came before the failure plays
      {kSecond, {kSecond}},                 // nothing after it: the first is the last
      {0, {}},                              // fails at once: nothing plays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    out = FakeOutputState{};
    stream = zelk::adopt(new ScriptedAudio(kSecond * 10));
    stream->failAt = c.failAt;
    PlaylistPreview preview = MakePreview();
    preview.Play(0);
    while (preview.IsPlaying() && !out.pending.empty())
      PlayOne();
    EXPECT_FALSE(preview.IsPlaying());
    ASSERT_EQ(out.queued.size(), c.sizes.size());
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(out.queued[i].bytes.size(), c.sizes[i]);
      EXPECT_EQ(AudioBytes(out.queued[i].bytes), c.sizes[i]);
    }
  }
}

TEST_F(PlaylistPreviewTest, AnEmptyReadNeitherEndsNorSpins) {
  stream = zelk::adopt(new ScriptedAudio(kSecond * 2));
  stream->emptyAt = kSecond / 2;
  stream->emptyReads = 4;
  PlaylistPreview preview = MakePreview();
  ASSERT_TRUE(preview.Play(0));
  // The first buffer goes out with the half second there was; the second
  // finds nothing and waits for it to play.
  ASSERT_EQ(out.queued.size(), 1u);
  EXPECT_EQ(out.queued[0].bytes.size(), kSecond / 2);
  EXPECT_LE(stream->reads, 3);
  PlayOne();
  // Still nothing, and nothing else in flight: a short pause keeps the
  // preview going at the device's pace.
  ASSERT_TRUE(preview.IsPlaying());
  ASSERT_EQ(out.pending.size(), 1u);
  EXPECT_EQ(out.queued.back().id, 2u);
  EXPECT_EQ(AudioBytes(out.queued.back().bytes), 0u);
  PlayOne();
  while (preview.IsPlaying() && !out.pending.empty())
    PlayOne();
  EXPECT_FALSE(preview.IsPlaying());
  size_t audio = 0;
  for (const QueuedBuffer& b : out.queued)
    audio += AudioBytes(b.bytes);
  EXPECT_EQ(audio, kSecond * 2);
  EXPECT_LT(stream->reads, 20);
}

TEST_F(PlaylistPreviewTest, StopEndsAtOnceAndLateNoticesAreDropped) {
  stream = zelk::adopt(new ScriptedAudio(kSecond * 5));
  PlaylistPreview preview = MakePreview();
  ASSERT_TRUE(preview.Play(1));
  PlayOne();
  ASSERT_EQ(out.queued.size(), 3u);
  // The notices that the reset gives are posted but belong to the old
  // preview; a new one started meanwhile is not disturbed by them.
  preview.Stop();
  EXPECT_FALSE(preview.IsPlaying());
  EXPECT_EQ(out.closed, 1);
  EXPECT_EQ(RefCount(stream.get()), 1);
  stream = zelk::adopt(new ScriptedAudio(kSecond * 5));
  ASSERT_TRUE(preview.Play(2));
  const size_t queuedBefore = out.queued.size();
  RunPosted();
  EXPECT_TRUE(preview.IsPlaying());
  EXPECT_EQ(out.queued.size(), queuedBefore);
  EXPECT_EQ(out.opened, 2);
}

TEST_F(PlaylistPreviewTest, NothingPlaysWithoutAStreamOrAnOutput) {
  PlaylistPreview preview = MakePreview();
  EXPECT_FALSE(preview.Play(0));
  EXPECT_EQ(out.opened, 0);

  stream = zelk::adopt(new ScriptedAudio(kSecond));
  out.refuseOpen = true;
  EXPECT_FALSE(preview.Play(0));
  EXPECT_FALSE(preview.IsPlaying());
  EXPECT_EQ(RefCount(stream.get()), 1);
}

// The real null sink on its own thread, its notices posted to this thread.
class PostQueue {
 public:
  void Post(UiCall call) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(std::move(call));
    }
    ready_.notify_all();
  }
  // Runs posted calls until done() holds; false after a real second with
  // nothing posted.
  bool RunUntil(const std::function<bool()>& done) {
    while (!done()) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!ready_.wait_for(lock, std::chrono::seconds(1), [&] { return !calls_.empty(); }))
        return false;
      UiCall call = std::move(calls_.front());
      calls_.pop_front();
      lock.unlock();
      call();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<UiCall> calls_;
};

TEST(PlaylistPreviewThreads, PlaysOnTheNullSinkAtTheClocksPaceAndStopsByItself) {
  platform::FakeClock clock(500);
  platform::ScopedClock scoped(clock);
  PostQueue queue;
  auto stream = zelk::adopt(new ScriptedAudio(kSecond * 3 / 2));
  {
    PlaylistPreview preview(
        [&](int) -> zelk::Ref<IAudioStream> {
          return zelk::Ref<IAudioStream>::share(stream.get());
        },
        platform::OpenNullPcmOutput, [&](UiCall call) { queue.Post(std::move(call)); });
    ASSERT_TRUE(preview.Play(0));
    ASSERT_TRUE(queue.RunUntil([&] { return !preview.IsPlaying(); }));
  }
  // One full second and one second half silence.
  EXPECT_EQ(clock.NowMs(), 500u + 2000u);
  EXPECT_EQ(RefCount(stream.get()), 1);
}

TEST(PlaylistPreviewThreads, StopWhileTheSinkPlays) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  PostQueue queue;
  auto stream = zelk::adopt(new ScriptedAudio(kSecond * 60));
  int notices = 0;
  PlaylistPreview preview(
      [&](int) -> zelk::Ref<IAudioStream> { return zelk::Ref<IAudioStream>::share(stream.get()); },
      platform::OpenNullPcmOutput,
      [&](UiCall call) {
        queue.Post([&notices, call = std::move(call)] {
          ++notices;
          call();
        });
      });
  ASSERT_TRUE(preview.Play(0));
  ASSERT_TRUE(queue.RunUntil([&] { return notices >= 3; }));
  preview.Stop();
  EXPECT_FALSE(preview.IsPlaying());
  EXPECT_EQ(RefCount(stream.get()), 1);
  EXPECT_LT(clock.NowMs(), 60000u);
}

}  // namespace
}  // namespace tesmond
