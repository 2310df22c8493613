// The playlist the benchmarks that prepare and write MP3 tracks work on: one
// track synthesized with sox and encoded with lame, repeated.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "wizard/playlist.h"

extern char** environ;

namespace bench {

// Runs a program with its output sent to /dev/null; true when it exits 0.
inline bool Run(std::vector<std::string> args) {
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

// Makes `dir`/track.mp3 of `seconds` seconds and names it in *mp3; the WAV
// it is encoded from goes again.
inline bool MakeTrack(const std::string& dir, int seconds, std::string* mp3) {
  const std::string wav = dir + "/track.wav";
  *mp3 = dir + "/track.mp3";
  // A chord with some noise, so that the encoder has real work to do.
  const bool made = Run({"sox",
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
  std::remove(wav.c_str());
  return made;
}

// `tracks` entries of the one track.
inline void FillPlaylist(tesmond::CPlaylist& list, const std::string& mp3, int tracks) {
  for (int i = 0; i < tracks; ++i) {
    tesmond::PlaylistEntry entry;
    entry.path = mp3;
    entry.title = tesmond::TitleOfPath(mp3);
    list.Insert(entry, -1);
  }
}

}  // namespace bench
