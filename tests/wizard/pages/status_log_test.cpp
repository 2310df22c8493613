// What the write status log tells over the real engine and an emulated
// recorder: each track's playing time as it is written, and each file that
// could not be read, named, with its box shown in playlist order.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/wizard/pages/wizard_bench.h"
#include "wizard/pages/write_status.h"

namespace pages_test {
namespace {

using Stage = tesmond::pages::WriteStatusPresenter::Stage;

class StatusLogThreads : public WizardBench {
 protected:
  std::vector<std::string> Log() { return statusPage->log().Texts(); }
};

// One disc of these tracks, in this order. A track shorter than two seconds
// is written padded to two, and the log says so before it. (A 74-minute track
// is in the engine's own tests: its file would be most of a gigabyte.)
TEST_F(StatusLogThreads, TellsEachTracksPlayingTime) {
  const struct {
    const char* file;
    double seconds;
    const char* logged;
  } tracks[] = {
      {"four.wav", 4, "Writing track: 01 (Length: 00:04:00)"},
      {"two_and_a_frame.wav", 2 + 1.0 / 75, "Writing track: 02 (Length: 00:02:01)"},
      {"one_and_a_frame.wav", 1 + 1.0 / 75, "Writing track: 03 (Length: 00:02:00)"},
  };
  Start();
  int tag = 0;
  for (const auto& t : tracks)
    AddFile(WriteCdWav(folder_ + "/" + t.file, t.seconds, ++tag));
  ChooseOptions(false);
  RunStatusPage();
  std::vector<std::string> expected;
  for (const auto& t : tracks)
    expected.push_back(t.logged);
  EXPECT_TRUE(InOrder(Log(), expected));
  EXPECT_TRUE(InOrder(Log(), {"CanCDBeWritten: Track shorter than 2 seconds. Padded with 0 values "
                              "to fill the 2-second minimum.",
                              "Writing track: 01 (Length: 00:04:00)"}));
  EXPECT_EQ(statusView.boxes.Texts(), std::vector<std::string>{"Audio CD recorded successfully!"});
}

// Files gone by the time of the write: the log names each by its path after
// the engine's reason, and their boxes come one after the other in playlist
// order, each once the one before it was answered, however the window thread
// runs meanwhile.
TEST_F(StatusLogThreads, NamesEachUnreadableFileAndShowsTheirBoxesInOrder) {
  Start();
  std::vector<std::string> paths;
  for (const char* name : {"alpha.wav", "beta.wav", "gamma.wav", "delta.wav"})
    paths.push_back(WriteCdWav(folder_ + "/" + name, 2, static_cast<int>(paths.size()) + 1));
  for (const std::string& path : paths)
    AddFile(path);
  for (size_t gone : {0u, 1u, 3u})
    std::filesystem::remove(paths[gone]);
  ChooseOptions(false);

  // A box is modal: while it is open, the window thread goes on with what
  // was posted, until the preparation's end has been handled.
  std::vector<std::string> answered;
  statusView.whileBoxOpen = [&](const std::string& text) {
    ui.RunUntil([this] { return statusPage->stage() == Stage::kFinished; });
    answered.push_back(text);
  };
  RunStatusPage();

  const std::vector<std::string> boxes = {"Could not read alpha.", "Could not read beta.",
                                          "Could not read delta."};
  EXPECT_EQ(statusView.boxes.Texts(), boxes);
  EXPECT_EQ(answered, boxes);
  EXPECT_TRUE(
      InOrder(Log(), {"Starting track analysis", "FileIO Error", "Could not read " + paths[0],
                      "FileIO Error", "Could not read " + paths[1], "FileIO Error",
                      "Could not read " + paths[3], "Track analysis failed"}));
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Could not read " + paths[2]), 0);
}

}  // namespace
}  // namespace pages_test
