// Writes a full 74-minute audio disc through the whole engine (enumeration,
// recorder, disc model, write check, write process with its ring and fill
// thread, driver entries, device class, transport) to the emulated recorder,
// whose image file receives every block, with every wait of the clock taken
// at once. Beside it, the same bytes written from memory into a file as the
// writing half of a plain copy (cat, or cp without its in-kernel shortcut)
// does: write(2) in 128 KiB pieces. The engine's cost over the copy, as a ratio of time and of
// CPU, the median of five runs of each, taken in turns. Both write into a
// new file in the same folder (its own previous one removed just before,
// untimed) and neither flushes it to the disk: each pays the same for the
// page cache.
//
// A third side measures what any write through a ring costs at the least: the
// same bytes copied once into a ring the size of the engine's write buffer, an
// eighth of it at a time, and written from there as the plain copy writes
// them, on one thread, with nothing else in between. The engine's figures are
// read against that floor as well as against the plain copy.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/emulated_bus.h"
#include "engine/core/manager.h"
#include "engine/streams/memory_stream.h"
#include "platform/clock.h"
#include "platform/emu/host.h"
#include "zelk/idisc.h"
#include "zelk/irecorder.h"
#include "zelk/object_impl.h"
#include "zelk/write_settings.h"

namespace {

constexpr uint32_t kBlock = 2352;
constexpr int kTracks = 20;
constexpr size_t kCopyChunk = size_t{128} << 10;
constexpr int kRuns = 5;

// Drops every report; a client that filters nothing still gets each one.
class QuietSink final : public zelk::Object<zelk::IEventSink, zelk::kIdEventSink> {
 public:
  bool OnMessage(zelk::IRecorder*, zelk::Operation, zelk::Phase, int32_t code,
                 zelk::IValueBag*) override {
    if (code < 0)
      ++errors;
    return true;
  }
  bool OnProgress(zelk::IRecorder*, zelk::ProgressKind, int32_t) override { return true; }
  bool OnBuffer(zelk::IRecorder*, int32_t, int32_t) override { return true; }
  bool IsAborted(zelk::IRecorder*, zelk::ProgressKind) override { return false; }
  int errors = 0;
};

bool PlainCopy(const std::vector<uint8_t>& bytes, const std::string& path) {
  const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0)
    return false;
  bool ok = true;
  for (size_t at = 0; at < bytes.size() && ok;) {
    const ssize_t n = write(out, bytes.data() + at, std::min(kCopyChunk, bytes.size() - at));
    ok = n > 0;
    at += ok ? static_cast<size_t>(n) : 0;
  }
  return close(out) == 0 && ok;
}

// The copy into a ring and the plain copy's writes from it.
bool RingCopy(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& ring,
              const std::string& path) {
  const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0)
    return false;
  const size_t refill = ring.size() / 8 / kBlock * kBlock;
  bool ok = true;
  for (size_t at = 0; at < bytes.size() && ok;) {
    const size_t into = at % ring.size();
    const size_t step = std::min({refill, bytes.size() - at, ring.size() - into});
    std::memcpy(ring.data() + into, bytes.data() + at, step);
    // Cut at the same 128 KiB offsets of the file as the plain copy, wherever
    // a refill ends.
    for (size_t done = 0; done < step && ok;) {
      const size_t piece = std::min(kCopyChunk - (at + done) % kCopyChunk, step - done);
      const ssize_t n = write(out, ring.data() + into + done, piece);
      ok = n > 0;
      done += ok ? static_cast<size_t>(n) : 0;
    }
    at += step;
  }
  return close(out) == 0 && ok;
}

}  // namespace

int main() {
  const std::string folder = bench::EnterOwnFolder("write_disc");
  if (folder.empty())
    return 1;

  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  emu::Host bus(&clock);
  clock.SetSleepHook([&](uint32_t) { bus.Poll(); });
  emu::UnitConfig config = emu::DefaultUnit();
  config.vendor = "MITSUMI";
  config.product = "CR-2600TE";
  config.lenientPageLength = true;
  config.image = folder + "/disc";
  emu::Unit& unit = bus.AddUnit(config);
  bench::AttachBus(bus);

  zelk::Ref<zelk::IManager> manager;
  zelk::CreateManager(zelk::kIdManager, manager.put_void());
  auto sink = zelk::adopt(new QuietSink);
  manager->SetEventSink(sink.get(), nullptr);
  manager->EnumerateDevices();
  zelk::Ref<zelk::IRecorder> recorder =
      manager->GetRecorderCount() > 0 ? zelk::adopt(manager->GetRecorder(0)) : nullptr;
  if (!recorder) {
    std::fprintf(stderr, "no emulated recorder\n");
    return 1;
  }

  // The tracks fill the disc but for their pregaps and run-outs.
  int32_t free = 0;
  if (zelk::Ref<zelk::ICD> blank = zelk::adopt(recorder->CreateDisc(0)))
    free = blank->GetRemainingBlocks();
  if (free <= kTracks * 160) {
    std::fprintf(stderr, "no blank disc in the emulated recorder\n");
    return 1;
  }
  const uint64_t trackBlocks = (static_cast<uint64_t>(free) - kTracks * 160) / kTracks;
  std::vector<uint8_t> audio(trackBlocks * kTracks * kBlock);
  for (size_t i = 0; i < audio.size(); ++i)
    audio[i] = static_cast<uint8_t>(i * 131 + (i >> 13));

  const zelk::WriteSettings settings{16777216, 8, 0, 0, 1};
  std::vector<bench::Cost> engineRuns;
  std::vector<bench::Cost> copyRuns;
  std::vector<bench::Cost> ringRuns;
  std::vector<uint8_t> ring(settings.bufferSize / kBlock * kBlock, 0);
  bool written = true;
  for (int run = 0; run < kRuns && written; ++run) {
    // Each side's previous file goes just before it writes, so both find the
    // same free memory for their page cache.
    std::filesystem::remove(config.image + ".bin");
    unit.Insert(emu::MediumSpec{});
    zelk::Ref<zelk::ICD> disc = zelk::adopt(recorder->CreateDisc(0));
    if (!disc || disc->GetRemainingBlocks() != free) {
      std::fprintf(stderr, "no blank disc in the emulated recorder\n");
      return 1;
    }
    disc->SetMultisession(false);
    zelk::Ref<zelk::ISession> session = zelk::adopt(disc->CreateSession());
    for (int t = 0; t < kTracks; ++t) {
      zelk::Ref<zelk::ITrack> track =
          zelk::adopt(session->CreateTrack(zelk::kTrackTypeAudio, zelk::kIdTrack2));
      zelk::Ref<zelk::IDataStream> stream =
          zelk::MakeMemoryStream(nullptr, audio.data() + t * trackBlocks * kBlock,
                                 static_cast<uint32_t>(trackBlocks * kBlock));
      if (!track || !track->AttachDataStream(stream.get())) {
        std::fprintf(stderr, "cannot plan track %d\n", t + 1);
        return 1;
      }
    }
    engineRuns.push_back(
        bench::Measure([&] { written = recorder->WriteCD(disc.get(), &settings); }));
    std::filesystem::remove(folder + "/copy.bin");
    copyRuns.push_back(bench::Measure([&] {
      if (!PlainCopy(audio, folder + "/copy.bin"))
        std::fprintf(stderr, "plain copy failed\n");
    }));
    std::filesystem::remove(folder + "/ring.bin");
    ringRuns.push_back(bench::Measure([&] {
      if (!RingCopy(audio, ring, folder + "/ring.bin"))
        std::fprintf(stderr, "copy through a ring failed\n");
    }));
  }
  const size_t tracksOnDisc = unit.medium().tracks.size();

  recorder.reset();
  manager.reset();
  zelk::CleanupManager();
  bench::DetachBus();
  clock.SetSleepHook({});
  bench::LeaveOwnFolder(folder);

  const bench::Cost engine = bench::Median(engineRuns);
  const bench::Cost copy = bench::Median(copyRuns);
  const bench::Cost floor = bench::Median(ringRuns);
  const double mb = static_cast<double>(audio.size()) / 1e6;
  std::printf(
      "write_disc: %d tracks, %.1f MB of audio, write %s, %zu tracks on the disc, %d errors\n",
      kTracks, mb, written ? "ok" : "FAILED", tracksOnDisc, sink->errors);
  std::printf("  median of %d runs, each into a new file in %s, not flushed to the disk\n", kRuns,
              std::filesystem::path(folder).parent_path().c_str());
  std::printf("  engine to emulated recorder: %7.3f s  CPU %7.3f s  %8.1f MB/s\n", engine.seconds,
              engine.cpu, mb / engine.seconds);
  std::printf("  plain copy, 128 KiB writes:  %7.3f s  CPU %7.3f s  %8.1f MB/s\n", copy.seconds,
              copy.cpu, mb / copy.seconds);
  std::printf("  one copy into a ring, then so: %7.3f s  CPU %7.3f s  %8.1f MB/s\n", floor.seconds,
              floor.cpu, mb / floor.seconds);
  std::printf("  ratio engine / copy: time %.2f, CPU %.2f\n", engine.seconds / copy.seconds,
              engine.cpu / copy.cpu);
  std::printf("  ratio ring floor / copy: time %.2f, CPU %.2f\n", floor.seconds / copy.seconds,
              floor.cpu / copy.cpu);
  std::printf("= write_disc | engine / plain copy, wall (median of %d) | %.2f | <= 1.5\n", kRuns,
              engine.seconds / copy.seconds);
  std::printf("= write_disc | engine / plain copy, CPU (median of %d) | %.2f | <= 1.5\n", kRuns,
              engine.cpu / copy.cpu);
  std::printf(
      "= write_disc | one copy into a ring, then the same writes / plain copy, CPU | %.2f |\n",
      floor.cpu / copy.cpu);
  std::printf("= write_disc | engine / one copy into a ring and the same writes, CPU | %.2f |\n",
              engine.cpu / floor.cpu);
  return written ? 0 : 1;
}
