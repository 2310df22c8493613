// Writes a full disc of MP3 tracks in real time to an emulated recorder whose
// speed model drains its drive buffer at the fastest speed it offers (52x),
// the tracks decoded, converted and normalized while they are written (no
// cache), as the wizard does without caching. It prints the drive's underruns
// (the goal is none), the lowest fill of the write buffer while a track still
// had data to come, the CPU time and the peak resident memory (the goal: the
// write buffer and at most 32 MiB more). A second run stalls the source file
// reads for a second in the middle of the disc: the buffer must bridge it.
//
//   bench_realtime_write [minutes [track-seconds]]
//
// The playlist repeats one synthesized track (made with sox and lame).
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/emulated_bus.h"
#include "bench/mp3_playlist.h"
#include "engine/core/manager.h"
#include "platform/emu/host.h"
#include "wizard/audio/plugin_registry.h"
#include "wizard/engine_manager.h"
#include "wizard/playlist.h"
#include "zelk/idisc.h"
#include "zelk/imanager.h"
#include "zelk/irecorder.h"
#include "zelk/message_codes.h"
#include "zelk/object_impl.h"
#include "zelk/write_settings.h"

extern "C" bool ZELK_CreateManager(int32_t id, void** out);

namespace {

constexpr uint32_t kBufferBytes = 16777216;  // what the wizard asks for
constexpr uint32_t kBlock = 2352;
constexpr uint32_t kFastestSpeed = 99;
// Writes of 27 blocks that take the last ring-full of a track: the ring
// drains there because the track ends, not because the source lags.
constexpr size_t kDrainWrites = kBufferBytes / kBlock / 27 + 1;

// The source file reads go through pread; the bench's own definition comes
// first, so it can hold one read for a second when told to.
std::atomic<bool> stallArmed{false};
std::atomic<int> stallsDone{0};

}  // namespace

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
  using Pread = ssize_t (*)(int, void*, size_t, off_t);
  static const auto real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
  if (stallArmed.exchange(false)) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ++stallsDone;
  }
  return real(fd, buf, n, offset);
}

namespace {

// Keeps the write buffer's fill as the writer reports it after each block
// write, track by track, times the data from the first track to the lead-out,
// and arms the stall half-way through the disc.
class WatchingSink final : public zelk::Object<zelk::IEventSink, zelk::kIdEventSink> {
 public:
  bool OnMessage(zelk::IRecorder*, zelk::Operation, zelk::Phase, int32_t code,
                 zelk::IValueBag*) override {
    std::lock_guard lock(mutex_);
    if (code < 0)
      ++errors;
    if (code == zelk::kMsgWritingTrack) {
      if (fills_.empty())
        firstTrack_ = std::chrono::steady_clock::now();
      leadOut_ = {};
      fills_.emplace_back();
    }
    if (code == zelk::kMsgWritingLeadOut)
      leadOut_ = std::chrono::steady_clock::now();
    return true;
  }
  // The writer reports the fill and then the progress after each block
  // write; the fill side's reports, also those of a track's pre-buffering on
  // the writer's thread, come without progress.
  bool OnProgress(zelk::IRecorder*, zelk::ProgressKind kind, int32_t value) override {
    if (kind != zelk::ProgressKind::Writing)
      return true;
    if (stallAtHalf && value >= 50 && !armed_.exchange(true))
      stallArmed = true;
    std::lock_guard lock(mutex_);
    if (pendingFill >= 0 && !fills_.empty())
      fills_.back().push_back(pendingFill);
    pendingFill = -1;
    return true;
  }
  bool OnBuffer(zelk::IRecorder*, int32_t kind, int32_t value) override {
    if (kind == static_cast<int32_t>(zelk::ProgressKind::Buffer))
      pendingFill = value;
    return true;
  }
  bool IsAborted(zelk::IRecorder*, zelk::ProgressKind) override { return false; }

  // The lowest fill in percent while each track still had more than a
  // ring-full to come.
  int LowestFill() {
    std::lock_guard lock(mutex_);
    int lowest = 100;
    for (const auto& track : fills_) {
      const size_t counted = track.size() > kDrainWrites ? track.size() - kDrainWrites : 0;
      for (size_t i = 0; i < counted; ++i)
        lowest = std::min(lowest, track[i]);
    }
    return lowest;
  }
  // 0 when the write never reached the lead-out.
  double DataSeconds() {
    std::lock_guard lock(mutex_);
    return leadOut_ > firstTrack_ ? std::chrono::duration<double>(leadOut_ - firstTrack_).count()
                                  : 0.0;
  }

  bool stallAtHalf = false;
  int errors = 0;

 private:
  std::mutex mutex_;
  std::vector<std::vector<int>> fills_;
  std::chrono::steady_clock::time_point firstTrack_{};
  std::chrono::steady_clock::time_point leadOut_{};
  std::atomic<bool> armed_{false};
  static thread_local int pendingFill;
};

thread_local int WatchingSink::pendingFill = -1;

struct Outcome {
  bool written = false;
  uint32_t unitSpeed = 0;
  uint64_t underruns = 0;
  int lowestFill = 0;
  double dataSeconds = 0;  // from the first track's data to the lead-out
  int errors = 0;
  bench::Cost prepare;
  bench::Cost write;
  uint64_t peakRss = 0;
};

Outcome WriteOnce(zelk::IManager* manager, emu::Unit& unit, const std::string& mp3, int tracks,
                  bool stall) {
  Outcome out;
  unit.Insert(emu::MediumSpec{});
  const uint64_t underrunsBefore = unit.underruns();
  auto sink = zelk::adopt(new WatchingSink);
  sink->stallAtHalf = stall;
  // As the wizard's sink: no debug messages.
  const uint8_t filters[zelk::kMessageKindCount] = {0, 0, 0, 1, 1};
  manager->SetEventSink(sink.get(), filters);
  zelk::Ref<zelk::IRecorder> recorder =
      manager->GetRecorderCount() > 0 ? zelk::adopt(manager->GetRecorder(0)) : nullptr;
  zelk::Ref<zelk::ICD> disc = recorder ? zelk::adopt(recorder->CreateDisc(0)) : nullptr;
  if (!disc)
    return out;

  tesmond::CPluginRegistry registry;
  registry.LoadAll();
  tesmond::CPlaylist playlist(registry);
  bench::FillPlaylist(playlist, mp3, tracks);
  bool prepared = false;
  out.prepare = bench::Measure([&] { prepared = playlist.CreateTrackStreams(nullptr, nullptr); });
  if (!prepared)
    return out;
  disc->SetMultisession(false);
  disc->SetFinalized(true);
  zelk::Ref<zelk::ISession> session = zelk::adopt(disc->CreateSession());
  for (int i = 0; session && i < tracks; ++i) {
    zelk::Ref<zelk::ITrack> track =
        zelk::adopt(session->CreateTrack(zelk::kTrackTypeAudio, zelk::kIdTrack2));
    if (!track || !track->AttachDataStream(playlist.GetEntry(i).stream.get()))
      return out;
    playlist.GetEntry(i).stream.reset();
  }
  // 99 asks for the unit's fastest speed, which it reports in page 2A.
  const zelk::WriteSettings settings{kBufferBytes, kFastestSpeed, 0, 0, 1};
  std::printf("  writing %d tracks%s...\n", tracks,
              stall ? ", the source stalling for 1 s half-way" : "");
  std::fflush(stdout);
  out.write = bench::Measure([&] { out.written = recorder->WriteCD(disc.get(), &settings); });
  out.unitSpeed = unit.pages().writeKbps() / 176u;
  out.underruns = unit.underruns() - underrunsBefore;
  out.lowestFill = sink->LowestFill();
  out.dataSeconds = sink->DataSeconds();
  out.errors = sink->errors;
  out.peakRss = bench::PeakRssBytes();
  manager->SetEventSink(nullptr, nullptr);
  return out;
}

void Summarize(const char* what, const Outcome& o) {
  std::printf("= realtime_write | %s: underruns at %ux | %llu | 0\n", what, o.unitSpeed,
              static_cast<unsigned long long>(o.underruns));
  std::printf("= realtime_write | %s: lowest write buffer fill | %d%% |\n", what, o.lowestFill);
  std::printf("= realtime_write | %s: CPU, preparing and writing | %.1f s |\n", what,
              o.prepare.cpu + o.write.cpu);
  std::printf("= realtime_write | %s: peak memory beyond the write buffer | %.1f MiB | <= 32\n",
              what, (static_cast<double>(o.peakRss) - kBufferBytes) / (1024.0 * 1024.0));
}

void Print(const char* what, const Outcome& o, double audioSeconds) {
  const double mib = 1024.0 * 1024.0;
  std::printf("  %s at %ux: write %s, %llu underruns, lowest write buffer fill %d%%, %d errors\n",
              what, o.unitSpeed, o.written ? "ok" : "FAILED",
              static_cast<unsigned long long>(o.underruns), o.lowestFill, o.errors);
  std::printf(
      "    preparation %.1f s (CPU %.1f s); writing %.1f s, CPU %.1f s, of it the tracks' data "
      "%.1f s (%.1fx real time)\n",
      o.prepare.seconds, o.prepare.cpu, o.write.seconds, o.write.cpu, o.dataSeconds,
      o.dataSeconds > 0 ? audioSeconds / o.dataSeconds : 0.0);
  std::printf("    peak resident memory %.1f MiB = write buffer %.0f MiB + %.1f MiB\n",
              static_cast<double>(o.peakRss) / mib, kBufferBytes / mib,
              (static_cast<double>(o.peakRss) - kBufferBytes) / mib);
}

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 73.0;
  const int trackSeconds = argc > 2 ? std::atoi(argv[2]) : 258;
  if (minutes <= 0 || trackSeconds <= 0) {
    std::fprintf(stderr, "usage: %s [minutes [track-seconds]]\n", argv[0]);
    return 2;
  }
  const int tracks = std::max(1, static_cast<int>(minutes * 60 / trackSeconds + 0.5));
  const std::string folder = bench::EnterOwnFolder("realtime");
  if (folder.empty())
    return 1;
  std::string mp3;
  if (!bench::MakeTrack(folder, trackSeconds, &mp3)) {
    std::fprintf(stderr, "could not make the track with sox and lame\n");
    return 1;
  }

  {
    emu::Host bus;
    emu::UnitConfig config = emu::DefaultUnit();
    config.writeSpeeds = {4, 8, 16, 24, 32, 40, 48, 52};
    config.speedModel = true;
    config.image = folder + "/disc";
    emu::Unit& unit = bus.AddUnit(config);
    bus.StartPoller(1);
    bench::AttachBus(bus);
    zelk::Ref<zelk::IManager> manager;
    if (!ZELK_CreateManager(zelk::kIdManager, manager.put_void()))
      return 1;
    tesmond::SetManager(manager.get());
    manager->EnumerateDevices();

    const double audioSeconds = tracks * static_cast<double>(trackSeconds);
    std::printf("realtime_write: %d tracks of %d s (%.1f min), normalized, decoded while written\n",
                tracks, trackSeconds, audioSeconds / 60);
    const Outcome steady = WriteOnce(manager.get(), unit, mp3, tracks, false);
    Print("steady source", steady, audioSeconds);
    const Outcome stalled = WriteOnce(manager.get(), unit, mp3, tracks, true);
    Print("source stalled 1 s half-way", stalled, audioSeconds);
    if (stallsDone.load() != 1)
      std::printf("    (the stall did not happen)\n");
    Summarize("steady", steady);
    Summarize("1 s stall", stalled);

    tesmond::SetManager(nullptr);
    manager.reset();
    zelk::CleanupManager();
    bench::DetachBus();
  }
  bench::LeaveOwnFolder(folder);
  return 0;
}
