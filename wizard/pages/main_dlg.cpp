/*
 * Runs the wizard's pages: a button event goes to the current page when its override bit is set,
 * and otherwise to the default action here. Page changes go through SelectPage, where the current
 * page may refuse to be left, and the history changes only after a move succeeded. AddPage has to
 * come before Init, which creates the pages and shows the starting one. The visible and enabled
 * bits kept here also decide whether Enter and closing the window have an effect.
 */
#include "wizard/pages/main_dlg.h"

#include "wizard/ui_text.h"

namespace tesmond {
namespace {

constexpr int kAllButtons = kButtonExit | kButtonBack | kButtonNext | kButtonHelp;

}  // namespace

CMainDlg::CMainDlg(IMainDlgView& view, MainDlgServices services)
    : view_(view), services_(std::move(services)) {}

// An index outside the list gives null, so -1 serves as "no page".
CMainPage* CMainDlg::Page(int index) const {
  if (index < 0 || index >= static_cast<int>(pages_.size()))
    return nullptr;
  return pages_[static_cast<size_t>(index)];
}

void CMainDlg::AddPage(CMainPage* page) {
  pages_.push_back(page);
  created_.push_back(false);
  start_ = 0;
}

void CMainDlg::Init() {
  ResetButtonTexts();
  for (size_t i = 0; i < pages_.size(); ++i) {
    created_[i] = pages_[i]->Create(*this);
    if (!created_[i])
      view_.ShowMessage(UiText("Tesmond.CMainDlg.CreatePageFailed", "Create Page failed"));
  }
  SelectPage(start_, false);
}

// False means only that the current page refused, and then nothing has changed; a page that could
// not be created still becomes current and gives true.
bool CMainDlg::SelectPage(int index, bool forward) {
  if (CMainPage* page = Page(current_)) {
    if (!page->OnKillActive(forward))
      return false;
    view_.ShowPage(current_, false);
  }
  current_ = index;
  CMainPage* page = Page(index);
  // A page that could not be made shows nothing.
  if (!page || !created_[static_cast<size_t>(index)])
    return true;
  view_.SetTitle(page->GetTitle());
  page->OnSetActive();
  view_.ShowPage(index, true);
  return true;
}

void CMainDlg::OnNextButton() {
  CMainPage* page = Page(current_);
  if (ended_ || !page)
    return;
  if (overrides_ & kButtonNext) {
    page->OnNext();
    return;
  }
  if (!page->CanGoNext())
    return;
  int next = page->GetNextPage();
  // -1 asks for the page that follows: from page 2 that is 3. On the last page the check below
  // finds nothing and the wizard stays put.
  if (next == -1)
    next = current_ + 1;
  if (!Page(next))
    return;
  // A page that refuses to be left leaves no trace in the history, so Back
  // never "returns" to the page it is on.
  const int from = current_;
  if (SelectPage(next, true))
    history_.push_back(from);
}

void CMainDlg::OnBackButton() {
  if (ended_)
    return;
  if (overrides_ & kButtonBack) {
    if (CMainPage* page = Page(current_))
      page->OnBack();
    return;
  }
  if (history_.empty()) {
    SelectPage(-1, false);
    // Set before EndDialog, so a Next, Back or Exit event arriving from then on is ignored.
    ended_ = true;
    view_.EndDialog(kResultBack);
    return;
  }
  if (SelectPage(history_.back(), false))
    history_.pop_back();
}

void CMainDlg::OnExitButton() {
  if (ended_)
    return;
  if (overrides_ & kButtonExit) {
    if (CMainPage* page = Page(current_))
      page->OnExit();
    return;
  }
  SelectPage(-1, false);
  ended_ = true;
  view_.EndDialog(kResultExit);
}

void CMainDlg::OnHelpButton() {
  if (overrides_ & kButtonHelp) {
    if (CMainPage* page = Page(current_))
      page->OnHelp();
    return;
  }
  if (services_.showHelp)
    services_.showHelp(helpTopic_);
}

// Enter never triggers Next on a page where that would start the write; the button itself has to
// be used.
void CMainDlg::OnEnter() {
  CMainPage* page = Page(current_);
  if (page && page->NextStartsWrite())
    return;
  if (IsButtonVisible(kButtonNext) && IsButtonEnabled(kButtonNext))
    OnNextButton();
}

void CMainDlg::OnClose() {
  if (IsButtonVisible(kButtonExit) && IsButtonEnabled(kButtonExit))
    OnExitButton();
}

void CMainDlg::OnAbout() {
  view_.ShowAbout(services_.aboutText ? services_.aboutText() : std::string());
}

void CMainDlg::OnSendReport() {
  if (services_.sendReport)
    services_.sendReport();
}

void CMainDlg::ShowButtons(int mask) {
  // Help is added whatever the caller passes: a mask of 4 becomes 12, Next and Help.
  visible_ = (mask & (kButtonExit | kButtonBack | kButtonNext)) | kButtonHelp;
  for (int which : {kButtonExit, kButtonBack, kButtonNext})
    view_.ShowButton(which, (visible_ & which) != 0);
  UpdateClose();
}

void CMainDlg::EnableButton(int which, bool enable) {
  // Several bits may come at once: 6 with false disables Back and Next and leaves Exit as it was.
  // Help is masked out, so it cannot be disabled here.
  which &= kButtonExit | kButtonBack | kButtonNext;
  if (enable)
    enabled_ |= which;
  else
    enabled_ &= ~which;
  for (int one : {kButtonExit, kButtonBack, kButtonNext})
    if (which & one)
      view_.EnableButton(one, enable);
  UpdateClose();
}

void CMainDlg::SetButtonText(int which, const std::string& text) {
  view_.SetButtonText(which, text);
}

void CMainDlg::SetOverride(int bit, bool on) {
  if (on)
    overrides_ |= bit & kAllButtons;
  else
    overrides_ &= ~bit;
}

void CMainDlg::ResetButtonTexts() {
  view_.SetButtonText(kButtonBack, UiText("CMainDlg.ctrlBack.", "< &Back"));
  view_.SetButtonText(kButtonExit, UiText("CMainDlg.ctrlExit.", "&Exit"));
  view_.SetButtonText(kButtonNext, UiText("CMainDlg.ctrlNext.", "&Next >"));
  view_.SetButtonText(kButtonHelp, UiText("CMainDlg.ctrlHelp.", "&Help"));
}

void CMainDlg::SetWriting(bool writing) {
  // A repeated value is dropped, so Inhibit is not called twice without a Release between.
  if (writing == writing_)
    return;
  writing_ = writing;
  if (!services_.inhibitor)
    return;
  if (writing)
    services_.inhibitor->Inhibit();
  else
    services_.inhibitor->Release();
}

// Closing the window counts as Exit, so it is possible only while Exit is both visible and
// enabled; a change to either set of bits has to end here.
void CMainDlg::UpdateClose() {
  view_.EnableClose(IsButtonVisible(kButtonExit) && IsButtonEnabled(kButtonExit));
}

}  // namespace tesmond
