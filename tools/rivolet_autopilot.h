// The autopilot of rivolet-autopilot: it watches the launcher's and the
// wizard's windows from the window thread and clicks through them by object
// name as a person would: audio CD (or MP3 data CD) and Next in the selection
// window, Next on the playlist page, Write CD on the write options (the
// recorder the page offers first), then waits on the write status page for
// the outcome box. Every page and box is grabbed to a PNG. A question is
// answered Yes only when it asks to record after a simulation: the autopilot
// never sends a report or starts another program. Write options that refuse
// to go on (no recorder, a recorder that cannot write) end the run at once
// with the page's reason.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/rivolet_app.h"

namespace rivolet_autopilot {

constexpr int kPollMs = 100;
// Time a page is given to settle (durations read, layout done) before its
// picture is taken and it is left.
constexpr qint64 kSettleMs = 800;
constexpr int kStatusShotEveryMs = 2000;
constexpr qint64 kGiveUpMs = 15 * 60 * 1000;
inline const QString kRecordedText = QStringLiteral("Audio CD recorded successfully!");

inline QString Ctrl(int id) {
  return QStringLiteral("ctrl%1").arg(id);
}

class Autopilot {
 public:
  // settleMs: how long each page is left to settle before it is acted on;
  // giveUpMs: when the windows are closed however far the run came.
  Autopilot(QString shotsDir, bool dataCd, qint64 settleMs = kSettleMs, int pollMs = kPollMs,
            qint64 giveUpMs = kGiveUpMs)
      : shotsDir_(std::move(shotsDir)), dataCd_(dataCd), settleMs_(settleMs), giveUpMs_(giveUpMs) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(pollMs);
    started_ = QDateTime::currentMSecsSinceEpoch();
  }

  bool recorded() const { return recorded_; }
  // Why the write options would not go on; empty when they did.
  const QString& refusal() const { return refusal_; }
  const std::vector<QString>& shots() const { return shots_; }
  const std::vector<QString>& boxTexts() const { return boxTexts_; }

 private:
  void Poll() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - started_ > giveUpMs_) {
      std::fprintf(stderr, "rivolet-autopilot: gave up waiting, closing the windows\n");
      timer_.stop();
      for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
      return;
    if (modal != current_) {
      current_ = modal;
      modalSince_ = now;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal))
      return AnswerBox(box, now);
    const QString name = modal->objectName();
    if (name == "CSelectionDlg")
      return OnSelection(modal, now);
    if (name == "CMainDlg")
      return OnFrame(modal, now);
    if (name == "CPleaseInsertDlg") {
      // The emulated unit always holds a disc; a request for one means the
      // run went wrong. Save what it said and cancel.
      Shot(modal, "please-insert");
      if (auto* cancel = modal->findChild<QPushButton*>(Ctrl(2)))
        QTest::mouseClick(cancel, Qt::LeftButton);
    }
  }

  void OnSelection(QWidget* window, qint64 now) {
    if (now - modalSince_ < settleMs_)
      return;
    auto* choice = window->findChild<QRadioButton*>(
        Ctrl(dataCd_ ? rivolet::kCtrlMp3DataCd : rivolet::kCtrlAudioCd));
    auto* next = window->findChild<QPushButton*>(Ctrl(rivolet::kCtrlNext));
    if (!choice || !next)
      return;
    QTest::mouseClick(choice, Qt::LeftButton);
    Shot(window, "selection");
    Click(next);
  }

  void OnFrame(QWidget* frame, qint64 now) {
    auto* stack = frame->findChild<QStackedWidget*>(Ctrl(1012));
    QWidget* page = stack ? stack->currentWidget() : nullptr;
    if (!page)
      return;
    if (page != currentPage_) {
      currentPage_ = page;
      pageSince_ = now;
      lastStatusShot_ = 0;
    }
    auto* next = frame->findChild<QPushButton*>(Ctrl(1008));
    auto* exit = frame->findChild<QPushButton*>(Ctrl(1009));
    const QString name = page->objectName();
    const bool settled = now - pageSince_ >= settleMs_;
    if (name == "CPlaylistDlg") {
      auto* list = page->findChild<QTreeWidget*>(Ctrl(1006));
      if (settled && list && list->topLevelItemCount() > 0 && next && next->isEnabled()) {
        Shot(frame, "playlist");
        Click(next);
      }
    } else if (name == "CWriteOptionsDlg") {
      auto* recorders = page->findChild<QComboBox*>(Ctrl(1011));
      // The page names why it cannot go on (no recorder, or one that cannot
      // write): Write CD would only repeat it, so the run ends here.
      auto* problem = page->findChild<QLabel*>(QStringLiteral("problem"));
      if (settled && problem && !problem->isHidden() && !problem->text().isEmpty()) {
        if (refusal_.isEmpty()) {
          refusal_ = problem->text();
          std::fprintf(stderr, "rivolet-autopilot: the write options refuse: %s\n",
                       refusal_.toUtf8().constData());
          Shot(frame, "write-options");
        }
        if (exit && exit->isEnabled())
          Click(exit);
        return;
      }
      if (settled && recorders && recorders->count() > 0 && next && next->isEnabled()) {
        recorders->setCurrentIndex(0);
        Shot(frame, "write-options");
        Click(next);
      }
    } else if (name == "CWriteStatusDlg") {
      if (outcomeSeen_) {
        // The outcome was answered: the page's last state, then Exit ends
        // the wizard and the launcher with it.
        if (settled && exit && exit->isEnabled()) {
          Shot(frame, "write-status-end");
          Click(exit);
        }
      } else if (now - lastStatusShot_ >= kStatusShotEveryMs && statusShots_ < 3) {
        lastStatusShot_ = now;
        ++statusShots_;
        Shot(frame, QStringLiteral("write-status-%1").arg(statusShots_));
      }
    }
  }

  void AnswerBox(QMessageBox* box, qint64 now) {
    const QString text = box->text();
    boxTexts_.push_back(text);
    std::printf("box: %s\n", text.toUtf8().constData());
    Shot(box, "box");
    if (text == kRecordedText)
      recorded_ = true;
    QAbstractButton* button = box->defaultButton() ? box->defaultButton() : box->escapeButton();
    // The wizard asks whether to record after a successful simulation: yes.
    // Every other question is answered No: the run never sends a report nor
    // starts another program (a support question may have Yes as default).
    if (auto* yes = box->button(QMessageBox::Yes); yes && text.contains("simulation"))
      button = yes;
    else if (auto* no = box->button(QMessageBox::No))
      button = no;
    if (!button && !box->buttons().isEmpty())
      button = box->buttons().first();
    // On the write status page a box without a question is the write's
    // outcome, recorded or failed. The page is asked of the frame itself: a
    // refusal can come before the frame was polled since Write CD.
    QWidget* page = FramePage();
    if (page && page->objectName() == "CWriteStatusDlg" && !box->button(QMessageBox::Yes)) {
      currentPage_ = page;
      outcomeSeen_ = true;
      pageSince_ = now;
    }
    if (button)
      Click(button);
    else
      box->close();
  }

  // The page the wizard's frame shows now, or null without a frame.
  static QWidget* FramePage() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() != "CMainDlg" || !window->isVisible())
        continue;
      if (auto* stack = window->findChild<QStackedWidget*>(Ctrl(1012)))
        return stack->currentWidget();
    }
    return nullptr;
  }

  void Click(QAbstractButton* button) {
    current_ = nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  void Shot(QWidget* window, const QString& what) {
    const QString file = QDir(shotsDir_).filePath(
        QStringLiteral("%1-%2.png").arg(++shotCount_, 2, 10, QChar('0')).arg(what));
    if (window->grab().save(file)) {
      shots_.push_back(file);
      // A picture holds the window's inside only; its title goes to the log.
      std::printf("%s: \"%s\"\n", what.toUtf8().constData(),
                  window->windowTitle().toUtf8().constData());
    } else
      std::fprintf(stderr, "rivolet-autopilot: could not save %s\n", file.toUtf8().constData());
  }

  QString shotsDir_;
  bool dataCd_;
  qint64 settleMs_;
  qint64 giveUpMs_;
  QTimer timer_;
  qint64 started_ = 0;
  QWidget* current_ = nullptr;
  QWidget* currentPage_ = nullptr;
  qint64 modalSince_ = 0;
  qint64 pageSince_ = 0;
  qint64 lastStatusShot_ = 0;
  int statusShots_ = 0;
  int shotCount_ = 0;
  bool outcomeSeen_ = false;
  bool recorded_ = false;
  QString refusal_;
  std::vector<QString> shots_;
  std::vector<QString> boxTexts_;
};

}  // namespace rivolet_autopilot
