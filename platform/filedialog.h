// The file-open and file-save dialogs: Qt's own dialog, created once, so each reopens with the file
// name and type last chosen in it.
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

struct FileFilter {
    QString description;
    QStringList patterns;
};

class TFileDialog : public QObject {
    Q_OBJECT
public:
    // Shows the dialog modally; true when the user confirmed a file name.
    bool Execute();
    // The confirmed name as a full path.
    QString FileName() const { return fileName; }
    QFileDialog *Dialog() const { return dialog; } // for tests that answer the dialog

protected:
    TFileDialog(QWidget *owner, QFileDialog::AcceptMode mode, const std::vector<FileFilter> &filters,
                int filterIndex, const QString &defaultExt);

private:
    QFileDialog *dialog;
    QString fileName;
};

class TOpenDialog : public TFileDialog {
    Q_OBJECT
public:
    TOpenDialog(QWidget *owner, const std::vector<FileFilter> &filters, int filterIndex, const QString &defaultExt);
};

class TSaveDialog : public TFileDialog {
    Q_OBJECT
public:
    TSaveDialog(QWidget *owner, const std::vector<FileFilter> &filters, int filterIndex, const QString &defaultExt);
};

} // namespace platform
