/*
 * Turns a platform-neutral file request into one modal QFileDialog run and returns the chosen
 * path, or nothing when the user cancels. The request's bar-separated filter text is first
 * rewritten as Qt name filters, and the dialog is configured completely before it is executed.
 */
#include "qt/qt_file_dialog_host.h"

#include <QApplication>
#include <QFileDialog>

#include "qt/window_registry.h"

namespace quorix {

QStringList QtNameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList out;
  // Pieces are taken in title and pattern pairs: "Text|*.txt||" splits into "Text", "*.txt", ""
  // and "", giving one filter before the empty pair ends the loop. A title without a partner is
  // ignored.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString title = parts[i].trimmed();
    const QString patterns = parts[i + 1].trimmed();
    if (title.isEmpty() && patterns.isEmpty()) break;
    // Qt reads the patterns from the parentheses of each filter.
    QString patternList = patterns;
    // Qt separates patterns by spaces, so "*.cfg;*.ini" becomes "*.cfg *.ini".
    patternList.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << (title.contains(QLatin1Char('(')) ? title
                                             : QStringLiteral("%1 (%2)").arg(title, patternList));
  }
  return out;
}

std::optional<std::string> QtFileDialogHost::Run(const FileDialogRequest& request) {
  QWidget* parent = OwnerFor(request.owner);
  QFileDialog dialog(parent);
  const bool save = request.kind == FileDialogKind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving needs AnyFile even when mustExist is set, since ExistingFile would refuse a new name.
  dialog.setFileMode(save || !request.mustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
  dialog.setOption(QFileDialog::ReadOnly, false);
  const QStringList filters = QtNameFilters(request.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  // Qt adds its default suffix after a dot of its own, so the extension texts
  // "Default.cfg" and "*.cfg" would make "myset" into "myset.Default.cfg".
  const std::string suffix = DefaultSuffix(request.defaultExtension);
  if (!suffix.empty()) dialog.setDefaultSuffix(QString::fromStdString(suffix));
  if (!request.initialName.empty()) dialog.selectFile(QString::fromStdString(request.initialName));
  dialog.setWindowTitle(save ? QStringLiteral("Save As") : QStringLiteral("Open"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace quorix
