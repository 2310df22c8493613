// The open dialog of the playlist page: it stays open after each Add, hands
// the chosen files over, and ends only with Finish.
#pragma once

#include <QFileDialog>
#include <functional>
#include <string>
#include <vector>

#include "wizard/pages/playlist_page.h"

namespace tesmond::qt {

class AddFilesDialog final : public QFileDialog {
 public:
  using AddFn = std::function<void(const std::vector<std::string>&)>;
  AddFilesDialog(QWidget* parent, const AddDialogSpec& spec, AddFn onAdd);

  // A filter's line as the dialog shows it: "mp3 Files (*.mp3)".
  static QString FilterLine(const FileFilter& filter);

  void done(int result) override;

 private:
  AddFn onAdd_;
};

}  // namespace tesmond::qt
