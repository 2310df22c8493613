/*
 * Supplies the selection dialog's texts and carries out its Help and window menu commands without
 * any toolkit: the texts go out as one struct, and the About box is requested back through the
 * view.
 */
#include "launcher/selection_dlg.h"

#include "wizard/lang/language_pack_list.h"

namespace rivolet {

using tesmond::LangText;

SelectionTexts CSelectionDlg::GetTexts() const {
  SelectionTexts texts;
  texts.title = LangText("CSelectDlg.Title", "Velmoria Flarex! AudioCD");
  texts.question = LangText("CSelectionDlg.sQuestion", "What do you want to do?");
  // The ampersand marks the shortcut letter, so each translation can choose its own.
  texts.exit = LangText("CMainDlg.ctrlExit.", "&Exit");
  texts.next = LangText("CMainDlg.ctrlNext.", "&Next >");
  texts.help = LangText("CMainDlg.ctrlHelp.", "&Help");
  texts.mp3Data = LangText("CSelectionDlg.ctrlMp3Data", "I want to create an MP3 Data CD.");
  texts.mp3DataDesc = LangText("CSelectionDlg.sMp3DataDesc",
                               "These CDs can be played on your computer and also on a growing "
                               "number of modern CD and DVD players that have support for MP3 "
                               "tracks.");
  texts.audio = LangText("CSelectionDlg.ctrlAudio", "I want to create an Audio CD.");
  texts.audioDesc = LangText("CSelectionDlg.sAudioDesc",
                             "This will burn the current playlist to a standard audio CD that you "
                             "can play on almost any CD player as well as your computer.");
  texts.menuClose = LangText("SystemMenu.Close", "&Close");
  texts.menuAbout = LangText("SystemMenu.About", "&About...");
  return texts;
}

void CSelectionDlg::OnHelp() const {
  // The help function may be empty, and calling an empty std::function would throw.
  if (showHelp_)
    showHelp_(kSelectionHelpTopic);
}

bool CSelectionDlg::OnSystemCommand(int command, ISelectionView& view) const {
  // Clearing the low four bits turns 27 into 16, which opens About; 32 stays 32 and is left to the
  // window.
  if ((command & ~0xF) != kCmdAbout)
    return false;
  view.ShowAbout(aboutText_);
  return true;
}

}  // namespace rivolet
