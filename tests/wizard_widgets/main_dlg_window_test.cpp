/*
 * Drives the wizard's frame window through its buttons, keys and menu actions, and checks the
 * current page, the captions and the calls that reach its callbacks. The fixture puts two pages in
 * the window, the playlist with a view that records its messages and a bare second page, and then
 * starts it. Controls are found by object names such as ctrl1008. Two tests do without the
 * fixture: one checks the placement arithmetic from a table, the other writes a language pack to a
 * temporary folder and reads the texts of a window built under it.
 */
#include "wizard/qt/main_dlg_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "widget_test_support.h"
#include "wizard/lang/language_pack_list.h"
#include "wizard/lang_pack_builder.h"
#include "wizard/qt/playlist_page_widget.h"
#include "wizard/qt/qt_text.h"

namespace tesmond::qt {
namespace {

using testkit::Find;

// Collects the page's messages in a list in place of the usual ShowMessage, so a test can compare
// their texts and nothing waits for an answer.
class RecordingPageWidget final : public PlaylistPageWidget {
 public:
  using PlaylistPageWidget::PlaylistPageWidget;
  void ShowMessage(MessageKind, const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

// A second page that leaves Back enabled, as the later pages do.
class SecondPage final : public CMainPage {
 public:
  // Keeps the frame for OnSetActive, which uses it unchecked, so Create has to run first.
  bool Create(IWizardFrame& frame) override {
    frame_ = &frame;
    return true;
  }
  std::string GetTitle() override { return "Velmoria: Second"; }
  // The playlist page leaves Back disabled, so this page enables it itself when it becomes
  // current; without that the test could not click its way back.
  bool OnSetActive() override {
    frame_->ResetButtonTexts();
    frame_->EnableButton(kButtonBack, true);
    frame_->SetHelpTopic("#300");
    return true;
  }
  IWizardFrame* frame_ = nullptr;
};

class MainDlgWindowTest : public ::testing::Test {
 protected:
  MainDlgWindowTest() : dir_(MakeDir()), settings_(dir_), playlist_(registry_) {
    settings_.SetRegistryKey("Velmoria\\Frame");
    PlaylistPageServices s;
    s.playlist = &playlist_;
    s.registry = &registry_;
    s.settings = &settings_;
    s.appName = "Velmoria";
    // Refuses every file; tracks get into the playlist through AddTrack instead.
    s.addFile = [](const std::string&, std::string*) { return false; };
    s.openOutput = platform::OpenNullPcmOutput;
    playlistPage_ = std::make_unique<CPlaylistDlg>(std::move(s));

    MainDlgServices services;
    services.showHelp = [this](const std::string& topic) { helpTopics.push_back(topic); };
    services.sendReport = [this] { ++reports; };
    services.aboutText = [] { return std::string("Velmoria\nAbout text"); };
    window_ = std::make_unique<MainDlgWindow>(services, "Velmoria");
    playlistView_ = new RecordingPageWidget(*playlistPage_);
    window_->AddPage(playlistView_, playlistPage_.get());
    window_->AddPage(new QLabel(QStringLiteral("second page")), &second_);
    window_->resize(700, 520);
    // Start comes after both AddPage calls and opens the page added first, the playlist.
    window_->Start();
    window_->show();
  }
  ~MainDlgWindowTest() override {
    // The window goes first, while everything its pages and callbacks use still exists. Left to
    // member order, helpTopics, declared after window_, would be destroyed before the window whose
    // help callback writes to it.
    window_.reset();
    std::filesystem::remove_all(dir_);
  }

 public:
  // Public and static because the language test, which has no fixture, calls it too. mkdtemp fills
  // in the X's inside the string's own buffer, so the pattern must be a writable local; the result
  // is copied out before it goes.
  static std::string MakeDir() {
    std::string pattern = std::filesystem::temp_directory_path() / "frame_widget_XXXXXX";
    return mkdtemp(pattern.data());
  }
  QPushButton* Button(int id) { return Find<QPushButton>(window_.get(), ControlName(id)); }
  QWidget* CurrentPage() {
    return Find<QStackedWidget>(window_.get(), "ctrl1012")->currentWidget();
  }
  // The playlist and the list on the page are told separately: Insert changes the data,
  // AddListItem shows the entry, and UpdateButtons brings the buttons in line. The row is fixed at
  // 0, which fits because a test calls this at most once, on an empty playlist. The duration is
  // 192000 ms, or 3:12.
  void AddTrack() {
    PlaylistEntry e;
    e.title = "Song";
    e.path = "/music/Song.mp3";
    e.durationMs = 3 * 60000 + 12000;
    playlist_.Insert(e, -1);
    playlistPage_->AddListItem(0);
    playlistPage_->UpdateButtons();
  }

  // Members are built in this order: settings_ is made from dir_ and playlist_ from registry_, so
  // neither pair may be swapped.
  std::string dir_;
  AppSettings settings_;
  CPluginRegistry registry_;
  CPlaylist playlist_;
  std::unique_ptr<CPlaylistDlg> playlistPage_;
  SecondPage second_;
  RecordingPageWidget* playlistView_ = nullptr;
  std::unique_ptr<MainDlgWindow> window_;
  std::vector<std::string> helpTopics;
  int reports = 0;
};

TEST_F(MainDlgWindowTest, ShowsThePlaylistPageWithTheFramesButtons) {
  EXPECT_EQ(window_->windowTitle(), "Velmoria: Edit Playlist");
  EXPECT_EQ(CurrentPage(), playlistView_);
  EXPECT_EQ(Button(1011)->text(), "&Help");
  EXPECT_EQ(Button(1010)->text(), "< &Back");
  EXPECT_EQ(Button(1008)->text(), "&Next >");
  EXPECT_EQ(Button(1009)->text(), "&Exit");
  EXPECT_FALSE(Button(1010)->isEnabled());
  EXPECT_TRUE(Button(1009)->isEnabled());
  QTest::mouseClick(Button(1011), Qt::LeftButton);
  EXPECT_EQ(helpTopics, (std::vector<std::string>{"#200"}));
  AddTrack();
  testkit::SaveShot(window_.get(), QStringLiteral("frame_playlist.png"));
}

TEST_F(MainDlgWindowTest, NextAndBackMoveBetweenThePagesEnterActsAsNext) {
  // With an empty playlist the page refuses to be left: it stays current and gives one message.
  // The track added below lifts the refusal.
  QTest::mouseClick(Button(1008), Qt::LeftButton);
  EXPECT_EQ(CurrentPage(), playlistView_);
  EXPECT_EQ(playlistView_->messages,
            (std::vector<std::string>{"Please add at least one song to the playlist"}));
  AddTrack();
  // The key goes to the playlist's list and not to the Next button, so this also shows that Enter
  // pressed inside a page reaches the frame.
  QTest::keyClick(Find<QWidget>(playlistView_, "ctrl1006"), Qt::Key_Return);
  EXPECT_NE(CurrentPage(), playlistView_);
  EXPECT_EQ(window_->windowTitle(), "Velmoria: Second");
  EXPECT_TRUE(Button(1010)->isEnabled());
  QTest::mouseClick(Button(1010), Qt::LeftButton);
  EXPECT_EQ(CurrentPage(), playlistView_);
  EXPECT_EQ(window_->windowTitle(), "Velmoria: Edit Playlist");
  // The second page had enabled Back, so coming back must set the button anew.
  EXPECT_FALSE(Button(1010)->isEnabled());
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(MainDlgWindowTest, EscapeAndClosingGoTheWayOfExit) {
  // With Exit disabled the window cannot be closed at all.
  window_->frame().EnableButton(kButtonExit, false);
  // The menu's Close entry follows the state of the Exit button.
  EXPECT_FALSE(Find<QAction>(window_.get(), "menuClose")->isEnabled());
  window_->close();
  EXPECT_TRUE(window_->isVisible());
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  EXPECT_TRUE(window_->isVisible());

  window_->frame().EnableButton(kButtonExit, true);
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(window_->result(), kResultExit);
  // After leaving there is no current page, which the frame reports as -1.
  EXPECT_EQ(window_->frame().current(), -1);
}

TEST_F(MainDlgWindowTest, TheMenuOffersAboutAndSendReport) {
  QString aboutText;
  // Set up before the action is triggered: the About box holds trigger() until it is closed, so
  // the checks and the click that closes it have to run from inside. aboutText is read only after
  // that.
  testkit::WhenModal([&](QWidget* modal) {
    EXPECT_EQ(modal->objectName(), "CAboutDlg");
    if (auto* label = modal->findChild<QLabel*>("ctrl1035"))
      aboutText = label->text();
    QTest::mouseClick(Find<QPushButton>(modal, "ctrl1"), Qt::LeftButton);
  });
  Find<QAction>(window_.get(), "ctrl1024")->trigger();
  EXPECT_EQ(aboutText, "Velmoria\nAbout text");
  Find<QAction>(window_.get(), "ctrl1040")->trigger();
  EXPECT_EQ(reports, 1);

  // The menu's button shows the window's icon, and a menu sign while the
  // window has none; never the toolkit's own logo.
  auto* button = Find<QToolButton>(window_.get(), "systemMenu");
  EXPECT_TRUE(button->icon().isNull());
  EXPECT_EQ(button->text(), QStringLiteral("\u2630"));
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::red);
  window_->setWindowIcon(QIcon(pixmap));
  EXPECT_FALSE(button->icon().isNull());
}

// The frame opens at the size its pages want, cut to the screen's free area
// (decoration included) and centred on it.
TEST(FrameGeometry, IsThePagesSizeWithinTheFreeAreaCentred) {
  // The decoration is taken off the free area first, the wanted size is cut to what remains, and
  // the result is centred there. With room to spare, x is (1920 - 700) / 2 = 610 and y is (1080 -
  // 520) / 2 = 280. With margins of 4, 30, 4 and 4, an area of 640x512 leaves 632x478 starting at
  // (4, 30). On a second screen its origin is added: 1920 + (800 - 400) / 2 = 2120.
  const struct {
    const char* what;
    QSize wanted;
    QRect available;
    QMargins decoration;
    QRect placed;
  } cases[] = {
      {"room to spare", {700, 520}, {0, 0, 1920, 1080}, {}, {610, 280, 700, 520}},
      {"scale 2 on 1280x1024, a panel at the top",
       {700, 520},
       {0, 14, 640, 498},
       {},
       {0, 14, 640, 498}},
      {"too narrow only", {700, 300}, {0, 0, 640, 1000}, {}, {0, 350, 640, 300}},
      {"a second screen", {400, 300}, {1920, 0, 800, 600}, {}, {2120, 150, 400, 300}},
      {"the decoration counts", {700, 520}, {0, 0, 640, 512}, {4, 30, 4, 4}, {4, 30, 632, 478}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FrameGeometry(c.wanted, c.available, c.decoration), c.placed) << c.what;
}

// Every control's text comes from the current language pack.
TEST(WindowsInALanguage, TakeTheirTextsFromThePack) {
  const std::string dir = MainDlgWindowTest::MakeDir();
  tesmond::testkit::LangPackSpec spec;
  spec.strings[2] = "Deutsch";
  // Only some texts are given; Exit is left out on purpose, to show that a missing entry falls
  // back to English.
  spec.entries = {{"CPlaylistDlg.ctrlAdd", "&Hinzufügen"},
                  {"CMainDlg.ctrlNext.", "&Weiter >"},
                  {"CPlaylistDlg.ctrlTimeOnCD", "Dauer (%02d:%02d):"},
                  {"SystemMenu.About", "&Über..."},
                  {"CPlaylistDlg.PartOfWindowTitle", "Titelliste"}};
  const std::vector<uint8_t> bytes = tesmond::testkit::BuildLangPack(spec);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before LoadFolder reads it.
  std::ofstream(dir + "/deutsch.lng", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  LanguagePacks().LoadFolder(dir);
  ASSERT_TRUE(LanguagePacks().SetCurrent(LanguagePacks().FindLanguage("deutsch")));

  AppSettings settings(dir);
  settings.SetRegistryKey("Velmoria\\Lang");
  CPluginRegistry registry;
  CPlaylist playlist(registry);
  PlaylistPageServices s;
  s.playlist = &playlist;
  s.registry = &registry;
  s.settings = &settings;
  s.appName = "Velmoria";
  s.addFile = [](const std::string&, std::string*) { return false; };
  s.openOutput = platform::OpenNullPcmOutput;
  CPlaylistDlg page(std::move(s));
  {
    // The pack is already current when the window is built. The inner block destroys the window
    // before the packs are replaced and the folder is removed.
    MainDlgWindow window(MainDlgServices{}, "Velmoria");
    window.AddPage(new PlaylistPageWidget(page), &page);
    window.Start();
    EXPECT_EQ(Find<QPushButton>(&window, "ctrl1002")->text(), "&Hinzufügen");
    EXPECT_EQ(Find<QPushButton>(&window, "ctrl1008")->text(), "&Weiter >");
    EXPECT_EQ(Find<QPushButton>(&window, "ctrl1009")->text(), "&Exit");  // not in the pack
    // The pack's text is a format: with no tracks both numbers are zero, so "Dauer (%02d:%02d):"
    // becomes "Dauer (00:00):".
    EXPECT_EQ(Find<QGroupBox>(&window, "ctrl1007")->title(), "Dauer (00:00):");
    EXPECT_EQ(Find<QAction>(&window, "ctrl1024")->text(), "&Über...");
    EXPECT_EQ(window.windowTitle(), "Velmoria: Titelliste");
  }
  // The pack list is shared by the whole program, so it is pointed at a folder that was never
  // created, to keep the German texts out of later tests.
  LanguagePacks().LoadFolder(dir + "/none");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tesmond::qt
