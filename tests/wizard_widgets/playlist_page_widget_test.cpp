/*
 * These tests drive a playlist page the way a user does, with clicks, keys, drag events and a file
 * dialog, then compare the rows on screen and the playlist behind them with what should result.
 * The fixture builds playlist, settings and page first; the window is made at the first call of
 * Widget(), so tests prepare tracks and files before that. A test that expects a dialog arms
 * WhenModal before the click that opens it, since the click returns after the dialog has closed.
 */
#include "wizard/qt/playlist_page_widget.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <map>

#include "widget_test_support.h"
#include "wizard/engine_session.h"
#include "wizard/qt/add_files_dialog.h"
#include "wizard/qt/qt_text.h"
#include "wizard/qt/time_scale_widget.h"
#include "wizard/qt/ui_poster.h"

namespace tesmond::qt {
namespace {

using testkit::Find;

// The page needs a frame to be created with; this one discards each call, so the tests judge the
// page by its own controls.
class NullFrame final : public IWizardFrame {
 public:
  void SetHelpTopic(const std::string&) override {}
  void ShowButtons(int) override {}
  void EnableButton(int, bool) override {}
  void SetButtonText(int, const std::string&) override {}
  void ResetButtonTexts() override {}
  void SetOverride(int, bool) override {}
  void SetWriting(bool) override {}
};

// The page's window with its message boxes recorded instead of shown.
class RecordingPageWidget final : public PlaylistPageWidget {
 public:
  using PlaylistPageWidget::PlaylistPageWidget;
  // The kind is dropped, so tests compare message texts and their order.
  void ShowMessage(MessageKind, const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

class PlaylistPageWidgetTest : public ::testing::Test {
 protected:
  PlaylistPageWidgetTest() : dir_(MakeDir()), settings_(dir_), playlist_(registry_) {
    settings_.SetRegistryKey("Velmoria\\Widgets");
    // The folder does not exist, so no plug-in can be loaded from it.
    registry_.LoadAll("/nonexistent-plugin-folder");
    PlaylistPageServices s;
    s.playlist = &playlist_;
    s.registry = &registry_;
    s.settings = &settings_;
    s.appName = "Velmoria";
    // Goes straight to the playlist; when Append refuses a file, its reason travels back through
    // `why` and can end up in a recorded message.
    s.addFile = [this](const std::string& path, std::string* why) {
      return playlist_.Append(path, why);
    };
    s.openOutput = platform::OpenNullPcmOutput;
    // previewContext_ is declared before page_, so it is still alive while the page is destroyed.
    s.post = MakeUiPoster(&previewContext_);
    page_ = std::make_unique<CPlaylistDlg>(std::move(s));
    page_->Create(frame_);
  }
  // The window refers to *page_, so it goes first, while the page exists. The page and the other
  // members are destroyed after this body, when the folder is already deleted.
  ~PlaylistPageWidgetTest() override {
    widget_.reset();
    std::filesystem::remove_all(dir_);
  }

  // mkdtemp replaces the six X in place and returns the same buffer, hence the writable data();
  // the return copies it before `pattern` dies.
  static std::string MakeDir() {
    std::string pattern = std::filesystem::temp_directory_path() / "playlist_widget_XXXXXX";
    return mkdtemp(pattern.data());
  }
  std::string Wav(const std::string& name, uint32_t ms) {
    const std::string path = dir_ + "/" + name;
    testkit::WriteWav(path, ms);
    return path;
  }
  // Titles count up from the current length: t0, t1 and so on. The entries go in directly, so the
  // /music paths need no real files. Tests call this before the first Widget(), so the page opens
  // with the rows present.
  void Fill(const std::vector<uint32_t>& durations) {
    for (uint32_t d : durations) {
      PlaylistEntry e;
      e.title = "t" + std::to_string(playlist_.GetCount());
      e.path = "/music/" + e.title + ".mp3";
      e.durationMs = d;
      playlist_.Insert(e, -1);
    }
  }
  // Later calls return the same window. It must be shown at a fixed size before rows are clicked,
  // because ClickRow works from their laid-out positions.
  RecordingPageWidget& Widget() {
    if (!widget_) {
      widget_ = std::make_unique<RecordingPageWidget>(*page_);
      widget_->resize(640, 420);
      widget_->show();
      page_->OnSetActive();
    }
    return *widget_;
  }
  QTreeWidget* List() { return Find<QTreeWidget>(&Widget(), "ctrl1006"); }
  QPushButton* Button(int id) { return Find<QPushButton>(&Widget(), ControlName(id)); }
  // Reads column 1 from top to bottom, so it reports what the user sees; tests check playlist_
  // separately where the model matters.
  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      out.push_back(List()->topLevelItem(i)->text(1).toStdString());
    return out;
  }
  // An item view takes its mouse input on the viewport, and visualItemRect is in viewport
  // coordinates, so both must refer to the viewport. The row has to exist and be scrolled into
  // view.
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QRect r = List()->visualItemRect(List()->topLevelItem(row));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers, r.center());
  }

  // The order of these members matters: settings_ is built from dir_ and playlist_ from registry_,
  // and what the page uses must outlive page_, which in turn must outlive widget_.
  std::string dir_;
  AppSettings settings_;
  CPluginRegistry registry_;
  CPlaylist playlist_;
  NullFrame frame_;
  tesmond::testkit::EngineSession engine_;
  QObject previewContext_;
  std::unique_ptr<CPlaylistDlg> page_;
  std::unique_ptr<RecordingPageWidget> widget_;
};

TEST_F(PlaylistPageWidgetTest, EveryControlHasItsNameAndText) {
  // 61000 ms shows as 01:01, and with 2000 ms more the total in the group title is 63 seconds,
  // 01:03.
  Fill({61000, 2000});
  const std::map<int, QString> buttons = {
      {kCtrlAdd, "&Add"},        {kCtrlRemove, "&Remove"},
      {kCtrlMoveUp, "Move &Up"}, {kCtrlMoveDown, "Move &Down"},
      {kCtrlPlay, "&Play"},      {kCtrlStop, "&Stop"},
  };
  for (const auto& [id, text] : buttons)
    EXPECT_EQ(Button(id)->text(), text) << id;
  EXPECT_EQ(Find<QCheckBox>(&Widget(), "ctrl1030")->text(), "Normalize volume of all tracks");
  EXPECT_TRUE(Find<QCheckBox>(&Widget(), "ctrl1030")->isChecked());
  EXPECT_TRUE(Find<QLabel>(&Widget(), "ctrl1031")->text().startsWith("All the tracks"));
  EXPECT_EQ(Find<QGroupBox>(&Widget(), "ctrl1007")->title(), "Duration on Audio CD (01:03):");
  ASSERT_NE(Find<TimeScaleWidget>(&Widget(), "ctrl1008"), nullptr);
  QTreeWidgetItem* header = List()->headerItem();
  EXPECT_EQ(header->text(0), "Track");
  EXPECT_EQ(header->text(3), "File Path");
  EXPECT_EQ(List()->header()->sectionSize(1), 240);
  ASSERT_EQ(List()->topLevelItemCount(), 2);
  EXPECT_EQ(List()->topLevelItem(0)->text(0), "01");
  EXPECT_EQ(List()->topLevelItem(0)->text(2), "01:01");
  EXPECT_EQ(List()->topLevelItem(1)->text(3), "/music/t1.mp3");
  // The alignment is a set of flags, so the right-hand bit is tested alone and the vertical part
  // is left open.
  EXPECT_TRUE(List()->topLevelItem(0)->textAlignment(0) & Qt::AlignRight);
}

TEST_F(PlaylistPageWidgetTest, ClicksSelectAndTheButtonsFollow) {
  Fill({1000, 1000, 1000});
  Widget();
  EXPECT_FALSE(Button(kCtrlRemove)->isEnabled());
  ClickRow(0);
  EXPECT_TRUE(Button(kCtrlRemove)->isEnabled());
  // Row 0 has nothing above it, so it can move down but not up.
  EXPECT_FALSE(Button(kCtrlMoveUp)->isEnabled());
  EXPECT_TRUE(Button(kCtrlMoveDown)->isEnabled());
  QTest::mouseClick(Button(kCtrlMoveDown), Qt::LeftButton);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"t1", "t0", "t2"}));
  // The number belongs to the position, not the track: t0 now shows 02, and the selection has
  // moved along with it.
  EXPECT_EQ(List()->topLevelItem(1)->text(0), "02");
  EXPECT_TRUE(List()->topLevelItem(1)->isSelected());
  // Control adds t2 to the selected t0, so Delete removes both and leaves t1.
  ClickRow(2, Qt::ControlModifier);
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"t1"}));
  EXPECT_EQ(playlist_.GetCount(), 1);
  EXPECT_FALSE(Button(kCtrlRemove)->isEnabled());
}

TEST_F(PlaylistPageWidgetTest, DraggingTheSelectionReordersTheList) {
  Fill({1000, 1000, 1000, 1000, 1000});
  Widget();
  ClickRow(1);
  QWidget* viewport = List()->viewport();
  const QPoint from = List()->visualItemRect(List()->topLevelItem(1)).center();
  const QPoint to = List()->visualItemRect(List()->topLevelItem(3)).center();
  // SendMouse states the held buttons explicitly: left for the press and both moves, none for the
  // release, since Qt reports the state after the event.
  testkit::SendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
  testkit::SendMouse(viewport, QEvent::MouseMove, from + QPoint(0, 3), Qt::LeftButton);
  testkit::SendMouse(viewport, QEvent::MouseMove, to, Qt::LeftButton);
  testkit::SendMouse(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
  // t1 takes row 3, and t2 and t3 each move up one row to close the gap.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"t0", "t2", "t3", "t1", "t4"}));
  EXPECT_EQ(playlist_.GetEntry(3).title, "t1");
  // The selection follows the dragged track instead of staying on row 1.
  EXPECT_TRUE(List()->topLevelItem(3)->isSelected());
  EXPECT_FALSE(List()->topLevelItem(1)->isSelected());
}

TEST_F(PlaylistPageWidgetTest, OnlyLocalFilesAreTakenFromADrop) {
  const std::string song = Wav("dropped song.wav", 1500);
  Widget();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(song)),
                QUrl(QStringLiteral("https://example.org/remote.wav"))});
  QWidget* viewport = List()->viewport();
  // One local file among the URLs is enough for the drag to be accepted; the remote one is sorted
  // out at the drop.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  ASSERT_EQ(Titles(), (std::vector<std::string>{"dropped song"}));
  // 1500 ms shows as two seconds, so the half second is not cut off.
  EXPECT_EQ(List()->topLevelItem(0)->text(2), "00:02");
  // The remote URL is passed over without a message.
  EXPECT_TRUE(Widget().messages.empty());

  // Nothing local: refused before it is dropped.
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.org/remote.wav"))});
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

TEST_F(PlaylistPageWidgetTest, TheAddDialogStaysOpenUntilFinish) {
  const std::string first = Wav("first.wav", 1000);
  const std::string second = Wav("second.wav", 2000);
  const std::string text = dir_ + "/notes.txt";
  // The temporary QFile creates an empty file and closes it at the end of the statement; being
  // empty is what makes it fail later.
  QFile(QString::fromStdString(text)).open(QIODevice::WriteOnly);
  Widget();
  bool sawDialog = false;
  testkit::WhenModal([&](QWidget* modal) {
    auto* dialog = dynamic_cast<AddFilesDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    sawDialog = true;
    EXPECT_EQ(dialog->windowTitle(), "Add Tracks");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Add");
    EXPECT_EQ(dialog->labelText(QFileDialog::Reject), "Finish");
    EXPECT_EQ(dialog->nameFilters().first(), "All Media Files (*.mp3 *.wav)");
    EXPECT_EQ(dialog->nameFilters().last(), "All Files (*)");
    dialog->setDirectory(QString::fromStdString(dir_));
    dialog->selectFile(QString::fromStdString(first));
    // accept is a protected slot of QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(List()->topLevelItemCount(), 1);
    // The first filter lists just mp3 and wav, so the text file is chosen under the last one.
    dialog->selectNameFilter(dialog->nameFilters().last());
    // Several quoted names in one field are how a Qt file dialog takes a multiple selection; they
    // are resolved against the directory set above.
    dialog->selectFile(QStringLiteral("\"second.wav\" \"notes.txt\""));
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
  });
  QTest::mouseClick(Button(kCtrlAdd), Qt::LeftButton);
  EXPECT_TRUE(sawDialog);
  // The unreadable file costs one message and does not keep second.wav from being added.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Widget().messages,
            (std::vector<std::string>{"Could not read file: " + text + ": is empty"}));
}

// A user who types a file's whole path and presses Enter, then the next
// file's name: the field is empty again and shows the first file's folder, so
// the second name is not glued to the first path.
TEST_F(PlaylistPageWidgetTest, TheAddDialogTakesOneTypedNameAfterAnother) {
  const std::string first = Wav("first.wav", 1000);
  Wav("second.wav", 2000);
  Widget();
  testkit::WhenModal([&](QWidget* modal) {
    auto* dialog = dynamic_cast<AddFilesDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    dialog->activateWindow();
    // hasFocus is true only in an active window, so the focus check below depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Typed, and Add pressed with the focus still in the name field.
    name->setFocus();
    ASSERT_TRUE(name->hasFocus());
    name->setText(QString::fromStdString(first));
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(List()->topLevelItemCount(), 1);
    EXPECT_EQ(name->text().toStdString(), "");
    // The bare name typed next is found because the dialog now stands in the first file's folder.
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir_);
    name->setText(QStringLiteral("second.wav"));
    QMetaObject::invokeMethod(dialog, "accept");
    dialog->reject();
  });
  QTest::mouseClick(Button(kCtrlAdd), Qt::LeftButton);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(Widget().messages.empty());
}

TEST_F(PlaylistPageWidgetTest, PlayAndStopThePreview) {
  const std::string song = Wav("song.wav", 3000);
  Widget();
  // Calls the page directly, without drag events; the preview needs a real file, which Fill would
  // not give.
  page_->OnFilesDropped({song});
  ClickRow(0);
  EXPECT_TRUE(Button(kCtrlPlay)->isEnabled());
  EXPECT_FALSE(Button(kCtrlStop)->isEnabled());
  // A double click starts the preview just as the Play button does further down.
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier,
                     List()->visualItemRect(List()->topLevelItem(0)).center());
  EXPECT_TRUE(page_->previewing());
  EXPECT_FALSE(Button(kCtrlPlay)->isEnabled());
  EXPECT_TRUE(Button(kCtrlStop)->isEnabled());
  QTest::mouseClick(Button(kCtrlStop), Qt::LeftButton);
  EXPECT_FALSE(page_->previewing());
  EXPECT_TRUE(Button(kCtrlPlay)->isEnabled());
  QTest::mouseClick(Button(kCtrlPlay), Qt::LeftButton);
  // The test ends with the preview running, so the fixture is also torn down in that state.
  EXPECT_TRUE(page_->previewing());
}

TEST_F(PlaylistPageWidgetTest, TheTimeScaleShowsTheFilledPartBright) {
  // 70 minutes: bright green up to 70, dark green to 75, olive, then red.
  Fill({40 * 60000, 30 * 60000});
  Widget();
  auto* scale = Find<TimeScaleWidget>(&Widget(), "ctrl1008");
  // Lets pending layout and paint events run before the picture is taken.
  QApplication::processEvents();
  const QImage image = scale->grab().toImage();
  const int w = image.width();
  // Below the short ticks, above the labels.
  const int y = 1 + (image.height() - 2) * 2 / 5;
  // Maps a scale of 90 minutes onto the width inside a one-pixel border. With w = 603, minute 72.5
  // gives 600 * 72.5 / 90 = 483, so x is 484.
  auto at = [&](double minutes) {
    return image.pixelColor(1 + static_cast<int>((w - 3) * minutes / 90), y);
  };
  EXPECT_EQ(at(10), QColor(0x00, 0xFF, 0x00));
  EXPECT_EQ(at(69), QColor(0x00, 0xFF, 0x00));
  // The middle of the 70 to 75 band, so a pixel of rounding cannot reach a neighbouring colour.
  EXPECT_EQ(at(72.5), QColor(0x00, 0x80, 0x00));
  EXPECT_EQ(at(77.5), QColor(0x80, 0x80, 0x00));
  EXPECT_EQ(at(87.5), QColor(0x80, 0x00, 0x00));
  testkit::SaveShot(&Widget(), QStringLiteral("playlist_page.png"));
}

}  // namespace
}  // namespace tesmond::qt
