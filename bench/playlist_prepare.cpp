// Prepares a playlist of MP3 files as the wizard does (decode, convert to CD
// audio, normalize, raw blocks read through the engine's read-ahead stream)
// and times it beside the mpg123 program decoding the same files to raw PCM,
// in the same run. Normalization takes two passes over each track: the
// measuring pass before the write, and the conversion the write reads. Both
// are timed on one core, each against one mpg123 decode; then the measuring
// passes of all tracks run side by side on one thread a core.
//
//   bench_playlist_prepare [minutes [track-seconds]]
//
// The playlist repeats one synthesized track (made with sox and lame) until
// it lasts the given minutes; 74 minutes, a full CD, by default.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/mp3_playlist.h"
#include "wizard/audio/plugin_registry.h"
#include "wizard/engine_manager.h"
#include "wizard/playlist.h"
#include "zelk/imanager.h"

extern "C" bool ZELK_CreateManager(int32_t id, void** out);

namespace {

// Everything the engine would read of a prepared track; 0 when the stream
// delivers other than its length.
uint64_t ReadTrack(zelk::IDataStream* stream, std::vector<uint8_t>& buffer) {
  uint64_t total = 0;
  while (!stream->IsEOF() && !stream->HasError()) {
    const uint32_t got = stream->ReadSome(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (got == 0)
      break;
    total += got;
  }
  return total == stream->GetLength() ? total : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 74.0;
  const int trackSeconds = argc > 2 ? std::atoi(argv[2]) : 240;
  if (minutes <= 0 || trackSeconds <= 0) {
    std::fprintf(stderr, "usage: %s [minutes [track-seconds]]\n", argv[0]);
    return 2;
  }
  char dirTemplate[] = "/tmp/playlist_prepare_XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  std::string mp3;
  if (!dir || !bench::MakeTrack(dir, trackSeconds, &mp3)) {
    std::fprintf(stderr, "could not make the track with sox and lame\n");
    return 1;
  }
  const int tracks = static_cast<int>(minutes * 60 / trackSeconds + 0.999);

  zelk::Ref<zelk::IManager> manager;
  if (!ZELK_CreateManager(zelk::kIdManager, manager.put_void()))
    return 1;
  tesmond::SetManager(manager.get());
  tesmond::CPluginRegistry registry;
  registry.LoadAll();
  // One core: the measuring pass of every track, then its conversion.
  tesmond::CPlaylist list(registry);
  bench::FillPlaylist(list, mp3, tracks);
  const bench::Cost measuring = bench::Measure([&] {
    for (int i = 0; i < tracks; ++i)
      zelk::adopt(list.CreateTrackStream(i, nullptr, nullptr));
  });
  std::vector<uint8_t> buffer(65536);
  uint64_t bytes = 0;
  const bench::Cost conversion = bench::Measure([&] {
    for (int i = 0; i < tracks; ++i) {
      zelk::Ref<zelk::IDataStream> stream = list.GetEntry(i).stream;
      const uint64_t got = stream ? ReadTrack(stream.get(), buffer) : 0;
      if (got == 0) {
        std::fprintf(stderr, "track %d failed\n", i + 1);
        std::exit(1);
      }
      bytes += got;
      list.GetEntry(i).stream.reset();
    }
  });

  const bench::Cost reference = bench::Measure(
      [&] {
        for (int i = 0; i < tracks; ++i) {
          if (!bench::Run({"mpg123", "-q", "-s", mp3})) {
            std::fprintf(stderr, "mpg123 failed\n");
            std::exit(1);
          }
        }
      },
      RUSAGE_CHILDREN);

  // Every core: the measuring passes side by side.
  tesmond::CPlaylist together(registry);
  bench::FillPlaylist(together, mp3, tracks);
  bool prepared = false;
  const bench::Cost parallel =
      bench::Measure([&] { prepared = together.CreateTrackStreams(nullptr, nullptr); });
  uint64_t parallelBytes = 0;
  for (int i = 0; i < tracks && prepared; ++i)
    parallelBytes += together.GetEntry(i).stream->GetLength();
  if (!prepared || parallelBytes != bytes) {
    std::fprintf(stderr, "the tracks prepared side by side differ\n");
    return 1;
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

  list.RemoveInvalid();
  tesmond::SetManager(nullptr);
  std::remove(mp3.c_str());
  rmdir(dir);

  const double audioSeconds = static_cast<double>(bytes) / 176400.0;
  const double mpg = reference.seconds;
  std::printf("playlist: %d tracks of %d s, %.1f min of CD audio (%llu bytes), normalized\n",
              tracks, trackSeconds, audioSeconds / 60, static_cast<unsigned long long>(bytes));
  std::printf("                                        wall      CPU   ratio wall, CPU\n");
  auto line = [&](const char* what, const bench::Cost& c) {
    std::printf("  %-34s %7.2f s %7.2f s   %5.2f  %5.2f\n", what, c.seconds, c.cpu,
                c.seconds / reference.seconds, c.cpu / reference.cpu);
  };
  line("mpg123 -s to raw PCM, one decode", reference);
  line("measuring pass, one core", measuring);
  line("conversion pass, one core", conversion);
  const bench::Cost perPass{(measuring.seconds + conversion.seconds) / 2,
                            (measuring.cpu + conversion.cpu) / 2};
  line("per pass, one core", perPass);
  const unsigned threads = std::min<unsigned>(cores, static_cast<unsigned>(tracks));
  char threaded[64];
  std::snprintf(threaded, sizeof threaded, "measuring passes on %u threads", threads);
  line(threaded, parallel);
  std::printf("  (%.0fx real time for one mpg123 decode)\n", audioSeconds / mpg);
  std::printf("= playlist_prepare | per pass / one mpg123 decode, one core, wall | %.2f | <= 1.1\n",
              perPass.seconds / reference.seconds);
  std::printf("= playlist_prepare | per pass / one mpg123 decode, one core, CPU | %.2f | <= 1.1\n",
              perPass.cpu / reference.cpu);
  std::printf(
      "= playlist_prepare | preparation on %u threads / one mpg123 decode, wall | %.2f | < 1\n",
      threads, parallel.seconds / reference.seconds);
  return 0;
}
