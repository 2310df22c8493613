// Prepares a playlist of MP3 files as the wizard does before a write (decode,
// convert to CD audio, normalize, raw blocks read through the engine's
// read-ahead stream) and times it beside the mpg123 program decoding the same
// files to raw PCM, in the same run.
//
//   bench_playlist_prepare [minutes [track-seconds]]
//
// The playlist repeats one synthesized track (made with sox and lame) until
// it lasts the given minutes; 74 minutes, a full CD, by default.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "wizard/engine_manager.h"
#include "wizard/playlist.h"
#include "wizard/plugin_registry.h"
#include "zelk/imanager.h"

extern "C" bool ZELK_CreateManager(int32_t id, void** out);
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Runs a program with its output sent to /dev/null; true when it exits 0.
bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeTrack(const std::string& dir, int seconds, std::string* mp3) {
  const std::string wav = dir + "/track.wav";
  *mp3 = dir + "/track.mp3";
  // A chord with some noise, so that the encoder has real work to do.
  return Run({"sox",
              "-n",
              "-r",
              "44100",
              "-c",
              "2",
              "-b",
              "16",
              wav,
              "synth",
              std::to_string(seconds),
              "sine",
              "220",
              "sine",
              "330",
              "synth",
              "pinknoise",
              "mix",
              "vol",
              "0.4"}) &&
         Run({"lame", "--quiet", "-V", "2", wav, *mp3});
}

// The wizard's preparation of one track, then the engine's reading of it.
uint64_t PrepareTrack(tesmond::CPlaylist& list, int index, std::vector<uint8_t>& buffer) {
  auto stream = zelk::adopt(list.CreateTrackStream(index, nullptr, nullptr));
  if (!stream)
    return 0;
  uint64_t total = 0;
  while (!stream->IsEOF() && !stream->HasError()) {
    const uint32_t got = stream->ReadSome(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (got == 0)
      break;
    total += got;
  }
  list.GetEntry(index).stream.reset();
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
  if (!dir || !MakeTrack(dir, trackSeconds, &mp3)) {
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
  tesmond::CPlaylist list(registry);
  for (int i = 0; i < tracks; ++i) {
    tesmond::PlaylistEntry entry;
    entry.path = mp3;
    entry.title = tesmond::TitleOfPath(mp3);
    list.Insert(entry, -1);
  }

  std::vector<uint8_t> buffer(65536);
  uint64_t bytes = 0;
  const auto ours = Clock::now();
  for (int i = 0; i < tracks; ++i) {
    const uint64_t got = PrepareTrack(list, i, buffer);
    if (got == 0) {
      std::fprintf(stderr, "track %d failed\n", i + 1);
      return 1;
    }
    bytes += got;
  }
  const double ourSeconds = Seconds(ours);

  const auto reference = Clock::now();
  for (int i = 0; i < tracks; ++i) {
    if (!Run({"mpg123", "-q", "-s", mp3})) {
      std::fprintf(stderr, "mpg123 failed\n");
      return 1;
    }
  }
  const double mpg123Seconds = Seconds(reference);

  list.RemoveInvalid();
  tesmond::SetManager(nullptr);
  std::remove((std::string(dir) + "/track.wav").c_str());
  std::remove(mp3.c_str());
  rmdir(dir);

  const double audioSeconds = static_cast<double>(bytes) / 176400.0;
  std::printf("playlist: %d tracks of %d s, %.1f min of CD audio (%llu bytes)\n", tracks,
              trackSeconds, audioSeconds / 60, static_cast<unsigned long long>(bytes));
  std::printf("prepare (decode, convert, normalize, raw blocks): %.2f s (%.0fx real time)\n",
              ourSeconds, audioSeconds / ourSeconds);
  std::printf("mpg123 -s to raw PCM:                              %.2f s (%.0fx real time)\n",
              mpg123Seconds, audioSeconds / mpg123Seconds);
  std::printf("ratio prepare / mpg123: %.2f\n", ourSeconds / mpg123Seconds);
  return 0;
}
