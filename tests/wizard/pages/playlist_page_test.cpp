/*
 * Exercises CPlaylistDlg against a real CPlaylist and real settings in a temporary folder, with
 * the frame and the list view faked. A test fills the playlist, lets Page() build and attach the
 * dialog, sets view.selected as a user would, and calls a handler. Results are then read from the
 * playlist and from the rows, controls and messages the view recorded, and the two sides must
 * agree. The TimeScale tests at the end need no dialog and call the scale's model and layout
 * functions directly.
 */
#include "wizard/pages/playlist_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <map>
#include <set>

#include "tests/wizard/engine_session.h"
#include "tests/wizard/wizard_test_support.h"

namespace tesmond {
namespace {

// A WAV file of CD audio, bytes long.
testkit::Bytes Wav(size_t bytes) {
  // The size is that of the sample data. CD audio takes 44100 * 2 * 2 = 176400 bytes a second, so
  // 17640 bytes are a tenth of a second.
  testkit::WavSpec spec;
  spec.pcm.assign(bytes, 1);
  return testkit::BuildWav(spec);
}

// Records what the page sets up and ignores overrides and the writing state. ResetButtonTexts is
// merely counted and leaves texts as they were.
class FakeFrame final : public IWizardFrame {
 public:
  void SetHelpTopic(const std::string& topic) override { helpTopic = topic; }
  void ShowButtons(int mask) override { shown = mask; }
  void EnableButton(int which, bool enable) override { enabled[which] = enable; }
  void SetButtonText(int which, const std::string& text) override { texts[which] = text; }
  void SetOverride(int, bool) override {}
  void ResetButtonTexts() override { ++resets; }
  void SetWriting(bool) override {}

  std::string helpTopic;
  int shown = 0;
  int resets = 0;
  std::map<int, bool> enabled;
  std::map<int, std::string> texts;
};

// Plays the list control, including how a selection shifts when rows go. A test changes the public
// fields to act as the user; this does not notify the page, so the matching handler has to be
// called afterwards.
class FakeView final : public IPlaylistView {
 public:
  void SetControlText(int id, const std::string& text) override { texts[id] = text; }
  void SetColumns(const std::vector<PlaylistColumn>& c) override { columns = c; }
  void SetRow(int row, const PlaylistRow& texts) override {
    // A row number at or past the end appends exactly one row, so new rows have to arrive in
    // ascending order to land at their own index.
    if (row >= static_cast<int>(rows.size()))
      rows.push_back(texts);
    else
      rows[static_cast<size_t>(row)] = texts;
  }
  void RemoveRow(int row) override {
    // The row must exist, since erasing past the end is undefined.
    rows.erase(rows.begin() + row);
    // Selected rows behind the removed one slide up by one, as in a real list: with {1, 3, 4}
    // selected, removing row 3 leaves {1, 3}. A new set is built because the elements of a
    // std::set cannot be changed in place.
    std::set<int> moved;
    for (int s : selected)
      if (s != row)
        moved.insert(s > row ? s - 1 : s);
    selected = moved;
  }
  int RowCount() const override { return static_cast<int>(rows.size()); }
  // The set is ordered, so the page receives the rows in ascending order.
  std::vector<int> SelectedRows() const override { return {selected.begin(), selected.end()}; }
  void SelectRow(int row, bool on) override {
    if (on)
      selected.insert(row);
    else
      selected.erase(row);
  }
  void EnableControl(int id, bool enable) override { enabled[id] = enable; }
  bool IsNormalizeChecked() const override { return normalize; }
  void SetNormalizeChecked(bool checked) override { normalize = checked; }
  void SetTimeScale(const TimeScaleModel& s) override { scale = s; }
  void ShowMessage(MessageKind kind, const std::string& text) override {
    messages.push_back({kind, text});
  }
  void RunAddDialog(const AddDialogSpec& spec,
                    const std::function<void(const std::vector<std::string>&)>& onAdd) override {
    addSpec = spec;
    // A batch stands for one press of the dialog's Add button; all of them are delivered before
    // RunAddDialog returns.
    for (const auto& batch : addBatches)
      onAdd(batch);
  }
  void BeginBusy(const std::string& text, int delayMs) override {
    // Text and delay are joined into one string so that a single list can show the order of begin,
    // still and end.
    busy.push_back(text + "|" + std::to_string(delayMs));
  }
  void StillBusy() override { busy.push_back("still"); }
  void EndBusy() override { busy.push_back("end"); }

  std::map<int, std::string> texts;
  std::vector<PlaylistColumn> columns;
  std::vector<PlaylistRow> rows;
  std::set<int> selected;
  std::map<int, bool> enabled;
  bool normalize = false;
  TimeScaleModel scale;
  std::vector<std::pair<MessageKind, std::string>> messages;
  std::vector<std::vector<std::string>> addBatches;
  AddDialogSpec addSpec;
  std::vector<std::string> busy;
};

// Members are declared in order of dependence: the folder before the settings stored in it, the
// registry before the playlist. page_ comes last, so it is destroyed while the objects it points
// to still exist.
class PlaylistPageTest : public ::testing::Test {
 protected:
  PlaylistPageTest() : configDir_(MakeDir()), settings_(configDir_), playlist_(registry_) {
    settings_.SetRegistryKey("Velmoria\\Test");
    // The folder does not exist, so plugins installed on the machine cannot change the file
    // formats a test expects.
    registry_.LoadAll("/nonexistent-plugin-folder");
  }
  ~PlaylistPageTest() override { std::filesystem::remove_all(configDir_); }

  static std::string MakeDir() {
    // mkdtemp writes the unique name over the six X characters, so it needs a writable string, and
    // tests running side by side get separate folders.
    std::string pattern = std::filesystem::temp_directory_path() / "playlist_page_XXXXXX";
    return mkdtemp(pattern.data());
  }

  // Builds the dialog on first use, so a test can fill the playlist beforehand and find its rows
  // in the view after Attach. Later calls return the same dialog until page_ is reset.
  CPlaylistDlg& Page() {
    if (!page_) {
      PlaylistPageServices s;
      s.playlist = &playlist_;
      s.registry = &registry_;
      s.settings = &settings_;
      s.appName = "Velmoria";
      // The reason for a refusal travels back through why and ends up in the message shown to the
      // user.
      s.addFile = [this](const std::string& path, std::string* why) {
        return playlist_.Append(path, why);
      };
      s.openOutput = [this](const platform::PcmFormat&, platform::PcmDoneFn done) {
        // The page's callback is kept here and not passed to the null output, which gets one that
        // does nothing. Playback therefore never calls back into the page during a test.
        outputs.push_back(std::move(done));
        return platform::OpenNullPcmOutput(platform::PcmFormat{}, [](uint32_t) {});
      };
      // Calls are collected but not run, so whatever the page defers in this way has no effect in
      // these tests.
      s.post = [this](UiCall call) { posted.push_back(std::move(call)); };
      page_ = std::make_unique<CPlaylistDlg>(std::move(s));
      page_->Create(frame);
      page_->Attach(&view);
    }
    return *page_;
  }

  // Entries of the given lengths, named t0, t1, ...
  void Fill(const std::vector<uint32_t>& durations) {
    for (uint32_t d : durations) {
      PlaylistEntry e;
      // Numbered by the current count, so a second Fill continues the names instead of starting
      // again at t0.
      e.title = "t" + std::to_string(playlist_.GetCount());
      e.path = "/music/" + e.title + ".mp3";
      e.durationMs = d;
      // The entry goes in at the end without its file being opened. The paths need not exist and
      // the durations can be freely chosen.
      playlist_.Insert(e, -1);
    }
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (int i = 0; i < playlist_.GetCount(); ++i)
      out.push_back(playlist_.GetEntry(i).title);
    return out;
  }
  // The list mirrors the playlist, track numbers included.
  void ExpectRowsMirrorPlaylist() {
    // Has to be an ASSERT: with fewer rows than entries, the loop would read past the end of the
    // rows.
    ASSERT_EQ(view.rows.size(), static_cast<size_t>(playlist_.GetCount()));
    for (int i = 0; i < playlist_.GetCount(); ++i) {
      EXPECT_EQ(view.rows[static_cast<size_t>(i)].title, playlist_.GetEntry(i).title);
      char number[16];
      // Track numbers are positions, not properties of a song, so rows have to be renumbered after
      // a move or a removal.
      std::snprintf(number, sizeof number, "%02d", i + 1);
      EXPECT_EQ(view.rows[static_cast<size_t>(i)].track, number);
    }
  }

  std::string configDir_;
  AppSettings settings_;
  CPluginRegistry registry_;
  CPlaylist playlist_;
  FakeFrame frame;
  FakeView view;
  std::vector<platform::PcmDoneFn> outputs;
  std::deque<UiCall> posted;
  std::unique_ptr<CPlaylistDlg> page_;
};

TEST_F(PlaylistPageTest, ShowsThePlaylistWithItsTextsAndLengths) {
  Fill({0, 61000, 59499, 59500, 3599999, 185400});
  Page();
  EXPECT_EQ(Page().GetTitle(), "Velmoria: Edit Playlist");
  EXPECT_EQ(view.texts[kCtrlAdd], "&Add");
  EXPECT_EQ(view.texts[kCtrlMoveDown], "Move &Down");
  EXPECT_EQ(view.texts[kCtrlNormalize], "Normalize volume of all tracks");
  ASSERT_EQ(view.columns.size(), 4u);
  EXPECT_EQ(view.columns[0].title, "Track");
  EXPECT_TRUE(view.columns[0].rightAligned);
  EXPECT_EQ(view.columns[1].width, 240);
  EXPECT_EQ(view.columns[3].title, "File Path");
  // A row's length is rounded to the nearest second: 59499 ms gives 00:59 and 59500 ms gives
  // 01:00. Minutes do not carry into hours, so 3599999 ms is 60:00.
  const char* lengths[] = {"00:00", "01:01", "00:59", "01:00", "60:00", "03:05"};
  ASSERT_EQ(view.rows.size(), 6u);
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(view.rows[i].length, lengths[i]) << i;
  EXPECT_EQ(view.rows[5].track, "06");
  EXPECT_EQ(view.rows[5].path, "/music/t5.mp3");
  // 0 + 61 + 59.499 + 59.5 + 3599.999 + 185.4 seconds, cut to whole seconds.
  EXPECT_EQ(view.texts[kCtrlTimeGroup], "Duration on Audio CD (66:05):");
  EXPECT_EQ(view.scale.position, 3965u);
  // The 3965 whole seconds divided by 60 give 66 minutes, with the 5 left over appearing in the
  // group text.
  EXPECT_EQ(Page().totalMinutes(), 66u);
}

TEST_F(PlaylistPageTest, ButtonsFollowTheSelection) {
  Fill({1000, 1000, 1000, 1000});
  Page();
  struct Case {
    std::set<int> selected;
    bool remove, up, down, play;
  };
  // Remove and Play need a selection. Up is off when row 0 is selected and Down is off when the
  // last row, 3, is, so {0, 3} loses both while {1, 2} keeps both.
  const Case cases[] = {
      {{}, false, false, false, false},   {{0}, true, false, true, true},
      {{3}, true, true, false, true},     {{1, 2}, true, true, true, true},
      {{0, 3}, true, false, false, true},
  };
  for (const Case& c : cases) {
    view.selected = c.selected;
    // Setting the selection does not tell the page; the click handler is what makes it look again.
    Page().OnListClicked();
    EXPECT_EQ(view.enabled[kCtrlRemove], c.remove);
    EXPECT_EQ(view.enabled[kCtrlMoveUp], c.up);
    EXPECT_EQ(view.enabled[kCtrlMoveDown], c.down);
    EXPECT_EQ(view.enabled[kCtrlPlay], c.play);
    // Nothing is playing, so Stop stays off whatever is selected.
    EXPECT_FALSE(view.enabled[kCtrlStop]);
  }
}

TEST_F(PlaylistPageTest, SetActiveSetsUpTheFrameAndReadsNormalize) {
  Page().OnSetActive();
  EXPECT_EQ(frame.resets, 1);
  EXPECT_EQ(frame.shown, kButtonExit | kButtonBack | kButtonNext);
  // Back is shown but greyed.
  EXPECT_FALSE(frame.enabled[kButtonBack]);
  EXPECT_TRUE(frame.enabled[kButtonExit]);
  EXPECT_EQ(frame.helpTopic, "#200");
  EXPECT_TRUE(view.normalize);  // by default

  // Changed behind the page's back to show that the setting is read on each activation, not just
  // when the page is created.
  settings_.WriteInt("PlaylistOptions", "NormalizeAllTracks", 0);
  Page().OnSetActive();
  EXPECT_FALSE(view.normalize);
}

TEST_F(PlaylistPageTest, NextChecksTheLimitsOfAnAudioCd) {
  struct Case {
    std::vector<uint32_t> durations;
    const char* message;  // null: the page may be left
  };
  // The limit applies to the total in whole minutes, and 100 is still accepted. 50 min plus 50 min
  // 59.999 s is 6059999 ms, which is 100 whole minutes and passes; 101 min does not. For tracks
  // the border lies between 99 and 100.
  const Case cases[] = {
      {{}, "Please add at least one song to the playlist"},
      {std::vector<uint32_t>(99, 1000), nullptr},
      {std::vector<uint32_t>(100, 1000), "Audio CDs cannot contain more than 99 tracks."},
      {{100 * 60000 + 1000}, nullptr},
      {{50 * 60000, 50 * 60000 + 59999}, nullptr},
      {{101 * 60000}, "Not enough space on CD. Please remove one or more tracks."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.durations.size());
    // The old page goes first because it is attached to the view and playlist that are emptied
    // next. The new one is then built from the refilled playlist.
    page_.reset();
    view = FakeView{};
    while (playlist_.GetCount() > 0)
      playlist_.Remove(0);
    Fill(c.durations);
    Page();
    EXPECT_EQ(Page().OnKillActive(true), c.message == nullptr);
    if (c.message) {
      ASSERT_EQ(view.messages.size(), 1u);
      EXPECT_EQ(view.messages[0].first, MessageKind::kExclamation);
      EXPECT_EQ(view.messages[0].second, c.message);
      // Leaving backwards (Exit) is never refused.
      EXPECT_TRUE(Page().OnKillActive(false));
    } else {
      EXPECT_TRUE(view.messages.empty());
    }
  }
}

TEST_F(PlaylistPageTest, LeavingStoresNormalizeInTheSettingsAndThePlaylist) {
  Fill({1000});
  Page().OnSetActive();
  // Changes the check box alone, without a click handler, so the stored value must come from the
  // page reading the box as it is left.
  view.normalize = false;
  ASSERT_TRUE(Page().OnKillActive(true));
  EXPECT_FALSE(playlist_.GetNormalize());
  // The fallback 7 proves that 0 was really written; a missing value would read as 7.
  EXPECT_EQ(settings_.ReadInt("PlaylistOptions", "NormalizeAllTracks", 7), 0);
  // The check box reaches the playlist at once when clicked.
  view.normalize = true;
  Page().OnNormalizeClicked();
  EXPECT_TRUE(playlist_.GetNormalize());
}

TEST_F(PlaylistPageTest, RemoveTakesEverySelectedRowFromTheLastBackwards) {
  Fill({1000, 2000, 3000, 4000, 5000});
  Page();
  // Rows 4, 3 and 1 have to go in that order. Removing row 1 first would move the other two to 2
  // and 3, and the wrong tracks would be taken.
  view.selected = {1, 3, 4};
  Page().OnDeleteKey();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"t0", "t2"}));
  ExpectRowsMirrorPlaylist();
  EXPECT_TRUE(view.selected.empty());
  EXPECT_FALSE(view.enabled[kCtrlRemove]);
  // t0 and t2 remain, 1000 + 3000 ms, so the time scale was updated along with the list.
  EXPECT_EQ(view.scale.position, 4u);
  // The Delete key with nothing selected does nothing.
  Page().OnDeleteKey();
  EXPECT_EQ(playlist_.GetCount(), 2);
}

TEST_F(PlaylistPageTest, MovingKeepsTheSelectedRowsTogetherWithinTheList) {
  struct Case {
    std::set<int> selected;
    int delta;
    std::vector<std::string> order;
    std::set<int> selectedAfter;
  };
  // The move is shortened for the whole group when its outermost row would leave the list. {1, 2}
  // moved by 3 would put row 2 at 5, past the last index 4, so both move by 2 and end at {3, 4}.
  // Gaps survive: {0, 2} moved by 2 becomes {2, 4}, with the unselected tracks closing up around
  // them in their old order.
  const Case cases[] = {
      {{0}, -1, {"t0", "t1", "t2", "t3", "t4"}, {0}},
      {{1}, -1, {"t1", "t0", "t2", "t3", "t4"}, {0}},
      {{1, 2}, 2, {"t0", "t3", "t4", "t1", "t2"}, {3, 4}},
      {{1, 2}, 3, {"t0", "t3", "t4", "t1", "t2"}, {3, 4}},
      {{3, 4}, -3, {"t3", "t4", "t0", "t1", "t2"}, {0, 1}},
      {{0, 2}, 2, {"t1", "t3", "t0", "t4", "t2"}, {2, 4}},
      {{4}, 1, {"t0", "t1", "t2", "t3", "t4"}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    page_.reset();
    view = FakeView{};
    while (playlist_.GetCount() > 0)
      playlist_.Remove(0);
    Fill({1000, 2000, 3000, 4000, 5000});
    Page();
    view.selected = c.selected;
    Page().MoveSelection(c.delta);
    EXPECT_EQ(Titles(), c.order);
    // The selection has to follow the tracks, or a repeated move would take different ones.
    EXPECT_EQ(view.selected, c.selectedAfter);
    ExpectRowsMirrorPlaylist();
  }
}

TEST_F(PlaylistPageTest, DraggingMovesTheSelectionWithTheMouse) {
  Fill({1000, 2000, 3000, 4000, 5000});
  Page();
  view.selected = {1};
  // Row 1 becomes the reference point. Each DragTo moves the selection by the distance from the
  // last row reached, so the first call, to row 1 again, changes nothing and the next moves t1 by
  // two.
  Page().BeginDrag(1);
  Page().DragTo(1);
  Page().DragTo(3);  // a fast mouse skips a row
  EXPECT_EQ(Titles(), (std::vector<std::string>{"t0", "t2", "t3", "t1", "t4"}));
  Page().DragTo(4);
  // Counted from row 4, not from where the drag began: t1 goes from 4 back to 2, which gives t0,
  // t2, t1, t3, t4.
  Page().DragTo(2);
  Page().EndDrag();
  Page().DragTo(0);  // no drag: nothing
  EXPECT_EQ(Titles(), (std::vector<std::string>{"t0", "t2", "t1", "t3", "t4"}));
  EXPECT_EQ(view.selected, (std::set<int>{2}));
  ExpectRowsMirrorPlaylist();
}

TEST_F(PlaylistPageTest, AddOffersTheDecodersFormatsAndNamesEachRefusedFile) {
  testkit::TempFile wav(".wav");
  testkit::WriteFileBytes(wav.path(), Wav(176400 * 2));
  testkit::EngineSession engine;
  // Two presses of Add: the first mixes a readable file with a missing one, the second repeats the
  // readable file.
  view.addBatches = {{wav.path(), "/nowhere/song.xyz"}, {wav.path()}};
  Page().OnAdd();
  const AddDialogSpec& s = view.addSpec;
  EXPECT_EQ(s.title, "Add Tracks");
  EXPECT_EQ(s.addText, "Add");
  EXPECT_EQ(s.finishText, "Finish");
  // One filter for the known media types together, one for mp3, one for wav, and one for any file.
  ASSERT_EQ(s.filters.size(), 4u);
  EXPECT_EQ(s.filters[0].description, "All Media Files");
  EXPECT_EQ(s.filters[0].patterns, (std::vector<std::string>{"*.mp3", "*.wav"}));
  EXPECT_EQ(s.filters[1].description, "mp3 Files");
  EXPECT_EQ(s.filters[2].patterns, (std::vector<std::string>{"*.wav"}));
  EXPECT_EQ(s.filters[3].description, "All Files");
  // The same file twice gives two rows; the other one is named and left out.
  ASSERT_EQ(playlist_.GetCount(), 2);
  ExpectRowsMirrorPlaylist();
  // 352800 bytes of samples at 176400 a second are two seconds.
  EXPECT_EQ(view.rows[1].length, "00:02");
  // One message for three files offered: accepted files are silent, and the refusal did not stop
  // the batch after it.
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].first, MessageKind::kPlain);
  EXPECT_EQ(view.messages[0].second,
            "Could not read file: /nowhere/song.xyz: there is no such file");
}

TEST_F(PlaylistPageTest, DroppedFilesAreAddedBehindThePleaseWaitBox) {
  testkit::TempFile wav(".wav");
  testkit::WriteFileBytes(wav.path(), Wav(17640));
  testkit::EngineSession engine;
  Page().OnFilesDropped({wav.path()});
  EXPECT_EQ(playlist_.GetCount(), 1);
  // The box is announced with a delay of 1500 ms, kept alive once while the single file is added,
  // and closed at the end.
  EXPECT_EQ(view.busy,
            (std::vector<std::string>{"One moment please...\nadding files to please list|1500",
                                      "still", "end"}));
}

TEST_F(PlaylistPageTest, ADoubleClickPlaysTheTrackAndRemovingItStopsThePreview) {
  testkit::TempFile wav(".wav");
  testkit::WriteFileBytes(wav.path(), Wav(176400 * 3));
  testkit::EngineSession engine;
  // Row 0 is an entry without a real file, so the playable WAV lands in row 1 and there is a
  // second row to move past and to remove.
  Fill({1000});
  Page().OnFilesDropped({wav.path()});
  view.selected = {0};
  // Row 0 is selected, so a double click on row 1 is ignored instead of playing either track.
  Page().OnDoubleClick(1);  // not a selected row
  EXPECT_FALSE(Page().previewing());
  view.selected = {1};
  Page().OnDoubleClick(1);
  ASSERT_TRUE(Page().previewing());
  EXPECT_FALSE(view.enabled[kCtrlPlay]);
  EXPECT_TRUE(view.enabled[kCtrlStop]);
  // Moving the track keeps the preview on it; removing another row too.
  view.selected = {1};
  // The WAV is now row 0 and t0 is row 1, so the removal that follows takes t0 and must leave the
  // preview running.
  Page().MoveSelection(-1);
  view.selected = {1};
  Page().OnRemove();
  EXPECT_TRUE(Page().previewing());
  view.selected = {0};
  // This time the row being played goes, and the preview has to end with it.
  Page().OnRemove();
  EXPECT_FALSE(Page().previewing());
  // The count comes first because operator[] would report false even for a Stop button that was
  // never set.
  EXPECT_TRUE(view.enabled.count(kCtrlStop) && !view.enabled[kCtrlStop]);
}

// Play on a track whose file went away since it was added, or never could
// be decoded: the user hears nothing and is told why.
TEST_F(PlaylistPageTest, PlayOnATrackThatCannotBeReadSaysWhy) {
  testkit::EngineSession engine;
  Fill({1000});
  view.selected = {0};
  Page().OnPlay();
  EXPECT_FALSE(Page().previewing());
  EXPECT_EQ(
      view.messages,
      (std::vector<std::pair<MessageKind, std::string>>{
          {MessageKind::kPlain, "Could not read file: /music/t0.mp3: there is no such file"}}));
}

TEST(TimeScale, TicksColoursAndLabelsOfACd) {
  const TimeScaleModel m = MakeCdTimeScale();
  EXPECT_EQ(m.maximum, 5400u);
  // A tick every 300 s from 0 to 5400 s, both ends included: 5400 / 300 + 1 = 19.
  ASSERT_EQ(m.dark.size(), 19u);
  struct Tick {
    size_t index;
    uint32_t dark, bright;
    float length;
    const char* label;
  };
  // The index times five is the minute. Colours change at index 15 (75 min) and again at 17 (85
  // min). In these samples the labelled ticks have length 0.5 and the unlabelled ones 0.3.
  const Tick ticks[] = {
      {0, 0x008000, 0x00FF00, 0.5f, "00min"},  {1, 0x008000, 0x00FF00, 0.3f, ""},
      {14, 0x008000, 0x00FF00, 0.3f, ""},      {15, 0x008080, 0x00FFFF, 0.3f, ""},
      {16, 0x008080, 0x00FFFF, 0.5f, "80min"}, {17, 0x000080, 0x0000FF, 0.3f, ""},
      {18, 0x000080, 0x0000FF, 0.3f, ""},      {12, 0x008000, 0x00FF00, 0.5f, "60min"},
  };
  for (const Tick& t : ticks) {
    SCOPED_TRACE(t.index);
    EXPECT_EQ(m.dark[t.index].position, t.index * 300);
    EXPECT_EQ(m.dark[t.index].colour, t.dark);
    // The bright list runs parallel to the dark one, index for index, and differs in colour.
    EXPECT_EQ(m.bright[t.index].colour, t.bright);
    EXPECT_FLOAT_EQ(m.dark[t.index].length, t.length);
    EXPECT_EQ(m.dark[t.index].label, t.label);
  }
}

TEST(TimeScale, LayoutFillsTheBandsAndKeepsLabelsInside) {
  TimeScaleModel m = MakeCdTimeScale();
  m.position = 450;  // half of the second band
  // Inner area 1..362 wide: a band of 300 s is 361 * 300 / 5400 = 20 pixels.
  const TimeScaleLayout l =
      LayoutTimeScale(m, 364, 30, [](const std::string& s) { return 8 * int(s.size()); });
  // 19 ticks enclose 18 dark bands. The two bright ones come after them in the list, so bright
  // indexes start at 18.
  ASSERT_EQ(l.bands.size(), 18u + 2u);
  EXPECT_EQ(l.bands[0].left, 1);
  EXPECT_EQ(l.bands[0].right, 21);
  EXPECT_EQ(l.bands[0].colour, 0x008000u);
  EXPECT_EQ(l.bands[17].right, 362);
  EXPECT_EQ(l.bands[17].colour, 0x000080u);
  // Bright from the left edge to the position, band by band.
  EXPECT_EQ(l.bands[18].left, 1);
  EXPECT_EQ(l.bands[18].right, 21);
  EXPECT_EQ(l.bands[18].colour, 0x00FF00u);
  EXPECT_EQ(l.bands[19].left, 21);
  // The position cuts the second band short: 361 * 450 / 5400 is 30 in whole pixels, plus the left
  // edge 1.
  EXPECT_EQ(l.bands[19].right, 31);
  ASSERT_EQ(l.ticks.size(), 19u);
  EXPECT_EQ(l.ticks[0].x, 1);  // kept inside
  // A tick sits one pixel left of its band's edge at 21. The same rule would put tick 0 at 0, on
  // the border, so it is moved to 1.
  EXPECT_EQ(l.ticks[1].x, 20);
  // Tick lengths are fractions of the inner height, 30 less a border pixel at top and bottom: 0.5
  // * 28 = 14, and 0.3 * 28 = 8.4 is cut to 8.
  EXPECT_EQ(l.ticks[0].bottom, 1 + 14);
  EXPECT_EQ(l.ticks[1].bottom, 1 + 8);
  ASSERT_EQ(l.labels.size(), 5u);
  EXPECT_EQ(l.labels[0].left, 1);  // "00min" at the left edge
  // The second label belongs to the tick at 1200 s, whose edge is 1 + 80 = 81. Its five characters
  // are 40 pixels wide here, so centring starts it 20 to the left.
  EXPECT_EQ(l.labels[1].left, 81 - 20);
  EXPECT_EQ(l.labels[4].text, "80min");
  // Too small to draw: nothing.
  EXPECT_TRUE(LayoutTimeScale(m, 2, 30, [](const std::string&) { return 0; }).bands.empty());
}

}  // namespace
}  // namespace tesmond
