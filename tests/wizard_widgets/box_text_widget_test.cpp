// The wizard's boxes show their texts as written. They name files from the
// player's playlist, and a name may hold what reads as markup ("<b>", "&amp;",
// a link): shown as rich text it would lose its characters and line breaks,
// or offer a link that opens the browser.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/pcm/pcm_output.h"
#include "widget_test_support.h"
#include "wizard/core/app_settings.h"
#include "wizard/pages/playlist_page.h"
#include "wizard/playlist.h"
#include "wizard/qt/main_dlg_window.h"
#include "wizard/qt/message_boxes.h"
#include "wizard/qt/playlist_page_widget.h"
#include "wizard/qt/qt_text.h"

namespace tesmond::qt {
namespace {

const std::string kMarkedUpText =
    "Could not read file: /music/Tom &amp; Jerry <b>Live</b>.mp3: there is no such file\n"
    "Could not read file: /music/<a href='http://example.com/'>Click here</a>.mp3: there is no "
    "such file";

// How a label shows its text: as the characters it holds, or as markup.
bool ShowsAsWritten(const QLabel* label, const std::string& text) {
  if (!label || label->text().toStdString() != text)
    return false;
  return label->textFormat() == Qt::PlainText ||
         (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

// The text label of the modal message box that `open` shows, answered at
// once.
bool ModalBoxShowsAsWritten(const std::function<void()>& open) {
  bool asWritten = false;
  testkit::WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    asWritten = box && ShowsAsWritten(box->findChild<QLabel*>("qt_msgbox_label"), kMarkedUpText);
    modal->close();
  });
  open();
  return asWritten;
}

TEST(BoxTextTest, FileNamesInTheWizardsBoxesShowAsWritten) {
  const std::string dir = [] {
    std::string pattern = std::filesystem::temp_directory_path() / "box_text_XXXXXX";
    return std::string(mkdtemp(pattern.data()));
  }();
  AppSettings settings(dir);
  settings.SetRegistryKey("Velmoria\\Boxes");
  CPluginRegistry registry;
  CPlaylist playlist(registry);
  PlaylistPageServices services;
  services.playlist = &playlist;
  services.registry = &registry;
  services.settings = &settings;
  services.appName = "Velmoria";
  services.addFile = [](const std::string&, std::string*) { return false; };
  services.openOutput = platform::OpenNullPcmOutput;
  CPlaylistDlg page(std::move(services));
  PlaylistPageWidget pageWidget(page);
  MainDlgWindow frame(MainDlgServices{}, "Velmoria");

  const struct {
    const char* name;
    std::function<void()> open;
  } modalBoxes[] = {
      {"message box",
       [] { ShowMessageBox(nullptr, "Velmoria", pages::BoxIcon::kExclamation, kMarkedUpText); }},
      {"question", [] { AskYesNoBox(nullptr, "Velmoria", kMarkedUpText, true); }},
      {"playlist page", [&] { pageWidget.ShowMessage(MessageKind::kPlain, kMarkedUpText); }},
      {"frame", [&] { frame.ShowMessage(kMarkedUpText); }},
  };
  for (const auto& box : modalBoxes)
    EXPECT_TRUE(ModalBoxShowsAsWritten(box.open)) << box.name;

  PleaseWaitBox wait(nullptr, kMarkedUpText, "Cancel", nullptr);
  EXPECT_TRUE(ShowsAsWritten(wait.findChild<QLabel*>(ControlName(1026)), kMarkedUpText))
      << "please-wait box";
  InsertDiscBox insert(nullptr, "Velmoria", kMarkedUpText, "Cancel", nullptr);
  insert.SetState(kMarkedUpText);
  EXPECT_TRUE(ShowsAsWritten(insert.findChild<QLabel*>(ControlName(1026)), kMarkedUpText))
      << "insert-disc message";
  EXPECT_TRUE(ShowsAsWritten(insert.findChild<QLabel*>(ControlName(1023)), kMarkedUpText))
      << "insert-disc state";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tesmond::qt
