// The write status window over the real engine and an emulated recorder: the
// status log as the user reads it after a disc was written, with each
// track's playing time. Its picture is kept with the other pictures.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "tests/wizard/pages/wizard_bench.h"
#include "widget_test_support.h"
#include "wizard/qt/main_dlg_window.h"
#include "wizard/qt/write_status_page_widget.h"

namespace tesmond::qt {
namespace {

class StatusLogWindow : public pages_test::WizardBench {};

TEST_F(StatusLogWindow, ShowsEachTracksPlayingTime) {
  Start();
  int tag = 0;
  for (const auto& [file, seconds] : {std::pair{"four.wav", 4.0},
                                      {"two_and_a_frame.wav", 2 + 1.0 / 75},
                                      {"one_and_a_frame.wav", 1 + 1.0 / 75}})
    AddFile(pages_test::WriteCdWav(folder_ + "/" + file, seconds, ++tag));
  ChooseOptions(false);

  testkit::ModalCloser closer;
  MainDlgWindow window(MainDlgServices{}, "Velmoria");
  auto* page = new WriteStatusPageWidget(state, settings, *sink);
  window.AddPage(page, page);
  window.Start();
  window.FitToScreen();
  window.show();
  ASSERT_TRUE(QTest::qWaitFor(
      [page] {
        return page->presenter()->stage() == pages::WriteStatusPresenter::Stage::kFinished;
      },
      60000));
  EXPECT_EQ(closer.closed, std::vector<std::string>{"box:Audio CD recorded successfully!"});

  auto* edit = testkit::Find<QPlainTextEdit>(page, "ctrl1018");
  const QString log = edit->toPlainText();
  for (const char* line :
       {"Writing track: 01 (Length: 00:04:00)", "Writing track: 02 (Length: 00:02:01)",
        "Writing track: 03 (Length: 00:02:00)"})
    EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line << "\n" << log.toStdString();
  // The picture shows the log's lines from their start.
  edit->horizontalScrollBar()->setValue(0);
  testkit::SaveShot(&window, QStringLiteral("frame_status_log_lengths.png"));
}

}  // namespace
}  // namespace tesmond::qt
