// The file-open and file-save dialogs: Qt's own dialog, created once, so each reopens with the file
// name and type last chosen in it.
#pragma once

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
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
    TFileDialog(QWidget *owner, QFileDialog::AcceptMode mode, const std::vector<FileFilter> &types, int filterIndex,
                const QString &defaultExt);

private:
    QLineEdit *NameField() const;
    QComboBox *TypeList() const;
    void NameEdited(const QString &name);
    void SettleSelection();
    void TypeChosen();
    void CloseCompletion();
    QStringList ChosenPatterns() const;
    void ListChosenType();

    QFileDialog *dialog;
    std::vector<FileFilter> filters;
    QString fileName;
    QString nameBefore, nameNow; // the name field's last two texts
};

class TOpenDialog : public TFileDialog {
    Q_OBJECT
public:
    TOpenDialog(QWidget *owner, const std::vector<FileFilter> &types, int filterIndex, const QString &defaultExt);
};

class TSaveDialog : public TFileDialog {
    Q_OBJECT
public:
    TSaveDialog(QWidget *owner, const std::vector<FileFilter> &types, int filterIndex, const QString &defaultExt);
};

} // namespace platform
