#include "wizard/qt/add_files_dialog.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>

#include "wizard/qt/qt_text.h"

namespace tesmond::qt {

AddFilesDialog::AddFilesDialog(QWidget* parent, const AddDialogSpec& spec, AddFn onAdd)
    : QFileDialog(parent), onAdd_(std::move(onAdd)) {
  setObjectName(QStringLiteral("addFilesDialog"));
  // Qt's own dialog: it can stay open between Adds and relabel its buttons.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  setWindowTitle(Q(spec.title));
  setLabelText(QFileDialog::Accept, Q(spec.addText));
  setLabelText(QFileDialog::Reject, Q(spec.finishText));
  QStringList filters;
  for (const FileFilter& f : spec.filters)
    filters << FilterLine(f);
  setNameFilters(filters);
  setSizeGripEnabled(true);
}

QString AddFilesDialog::FilterLine(const FileFilter& filter) {
  QStringList patterns;
  for (const std::string& p : filter.patterns)
    patterns << Q(p);
  return Q(filter.description) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
         QStringLiteral(")");
}

void AddFilesDialog::done(int result) {
  if (result != QDialog::Accepted) {
    QFileDialog::done(result);
    return;
  }
  std::vector<std::string> paths;
  for (const QString& file : selectedFiles())
    paths.push_back(S(file));
  // Ready for the next choice: an empty name in the folder of the files just
  // added. The name field keeps its text while it has the focus, so a typed
  // path would stay and the next typed name be glued to it; it is emptied
  // here.
  if (!paths.empty())
    setDirectory(QFileInfo(Q(paths.front())).absolutePath());
  if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    name->clear();
  selectFile(QString());
  if (onAdd_ && !paths.empty())
    onAdd_(paths);
}

}  // namespace tesmond::qt
