// File dialogs that neither ask before overwriting nor insist on an existing file: the commands
// ask and fail themselves.
#include "platform/filedialog.h"

#include <QAbstractItemView>
#include <QCompleter>

namespace platform {

TFileDialog::TFileDialog(QWidget *owner, QFileDialog::AcceptMode mode, const std::vector<FileFilter> &filters,
                         int filterIndex, const QString &defaultExt)
    : QObject(owner), dialog(new QFileDialog(owner))
{
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite
                       | QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(defaultExt);
    QStringList names;
    for (const FileFilter &filter : filters)
        names << QStringLiteral("%1 (%2)").arg(filter.description, filter.patterns.join(u' '));
    dialog->setNameFilters(names);
    dialog->selectNameFilter(names.value(filterIndex - 1));
}

bool TFileDialog::Execute()
{
    dialog->selectFile(fileName);
    const int result = dialog->exec();
    // A name typed and confirmed with Return leaves the name field's completion list open: Qt hides
    // it only when the field loses the focus, which the closed dialog's field never does. Left open,
    // it stays over the main window and swallows the next keys.
    for (QCompleter *completer : dialog->findChildren<QCompleter *>())
        completer->popup()->hide();
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    fileName = dialog->selectedFiles().constFirst();
    return true;
}

TOpenDialog::TOpenDialog(QWidget *owner, const std::vector<FileFilter> &filters, int filterIndex, const QString &defaultExt)
    : TFileDialog(owner, QFileDialog::AcceptOpen, filters, filterIndex, defaultExt)
{
}

TSaveDialog::TSaveDialog(QWidget *owner, const std::vector<FileFilter> &filters, int filterIndex, const QString &defaultExt)
    : TFileDialog(owner, QFileDialog::AcceptSave, filters, filterIndex, defaultExt)
{
}

} // namespace platform
