// File dialogs that neither ask before overwriting nor insist on an existing file: the commands
// ask and fail themselves.
#include "platform/widgets/filedialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QTreeView>

namespace platform {

namespace {

constexpr QLatin1StringView kEveryFile("*.*");
constexpr int kTypeColumn = 2; // QFileSystemModel's

// Qt reads "*.*" literally and lists only names with a dot; the filter tables mean every file by it,
// as the system they come from does.
QStringList AsListed(QStringList patterns)
{
    for (QString &pattern : patterns) {
        if (pattern == kEveryFile)
            pattern = QStringLiteral("*");
    }
    return patterns;
}

// The size and date columns in the program's German locale. QFileSystemModel writes both in the
// system's locale, which follows LANG and which QLocale::setDefault does not reach.
class GermanDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == kSizeColumn && !files->isDir(source))
            return QLocale().formattedDataSize(files->size(source));
        if (index.column() == kDateColumn)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kSizeColumn = 1, kDateColumn = 3; // QFileSystemModel's
};

} // namespace

TFileDialog::TFileDialog(QWidget *owner, QFileDialog::AcceptMode mode, const std::vector<FileFilter> &types,
                         int filterIndex, const QString &defaultExt)
    : QObject(owner), dialog(new QFileDialog(owner)), filters(types)
{
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite
                       | QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(defaultExt);
    dialog->setProxyModel(new GermanDetails(dialog));
    // Qt makes the detail view's type column as wide as "mp3Folder", which cuts the German types in
    // the middle ("Ver…nis", "Ein…ent"); it follows the longest one shown instead.
    dialog->findChild<QTreeView *>(QStringLiteral("treeView"))
        ->header()
        ->setSectionResizeMode(kTypeColumn, QHeaderView::ResizeToContents);
    QStringList names;
    for (const FileFilter &filter : types)
        names << QStringLiteral("%1 (%2)").arg(filter.description, filter.patterns.join(u' '));
    dialog->setNameFilters(names);
    dialog->selectNameFilter(names.value(filterIndex - 1));
    ListChosenType();
    // These run after the dialog's own handlers, which are connected when it is made.
    connect(NameField(), &QLineEdit::textChanged, this, &TFileDialog::NameEdited);
    connect(NameField(), &QLineEdit::textChanged, this, &TFileDialog::SettleSelection);
    connect(TypeList(), &QComboBox::activated, this, &TFileDialog::TypeChosen);
    connect(dialog, &QDialog::finished, this, &TFileDialog::CloseCompletion);
}

// A name typed and confirmed with Return leaves the name field's completion list open: Qt hides it
// only when the field loses the focus, which the closed dialog's field never does. Left open, it
// stays over the main window and swallows the next keys. It is closed as the dialog closes, before
// the window system gives the main window the focus again: Qt ignores that while a popup is open, so
// the main window stayed inactive and its editing area unfocused as far as a screen reader could tell.
void TFileDialog::CloseCompletion()
{
    for (QCompleter *completer : dialog->findChildren<QCompleter *>())
        completer->popup()->hide();
}

// The dialog's own widgets, by the names Qt gives them.
QLineEdit *TFileDialog::NameField() const { return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); }
QComboBox *TFileDialog::TypeList() const { return dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")); }

void TFileDialog::NameEdited(const QString &name) { nameBefore = std::exchange(nameNow, name); }

// As a name is typed, the dialog selects in its list each existing file or folder the name stands
// for, and takes back (toggles) what the name stood for before. While such a toggle is its latest
// command, QItemSelectionModel reports as unselected every row whose number is that of a toggled
// row, in whatever folder (Qt 6.4 compares the rows without their parent). So a folder b, selected in
// the keystroke that takes back its parent p (typing ".../p/b") or a file a in it (Backspace after
// ".../b/a"), stays selected unseen when its row number is theirs, as it is when the dialog has
// listed neither p nor its parent. The dialog never takes b back; it surfaces when a file in it is
// selected, and the dialog then offers b, the folder it shows, as its choice: the button turns grey
// and Return only enters b again. Settling the selection after each change keeps what is selected
// and what is reported the same.
void TFileDialog::SettleSelection()
{
    QItemSelectionModel *selection = dialog->findChild<QListView *>(QStringLiteral("listView"))->selectionModel();
    selection->select(selection->selection(), QItemSelectionModel::ClearAndSelect);
}

void TFileDialog::TypeChosen()
{
    // The save dialog has just given the typed name the extension "*" of "*.*": "Alle Dateien" keeps
    // the name as it was. Other types keep Qt's exchange of the extension.
    const QString extension = QFileInfo(nameBefore).suffix();
    if (dialog->acceptMode() == QFileDialog::AcceptSave && ChosenPatterns().contains(kEveryFile) && !extension.isEmpty()
        && nameNow == nameBefore.chopped(extension.size()) + u'*')
        NameField()->setText(nameBefore);
    ListChosenType();
}

QStringList TFileDialog::ChosenPatterns() const
{
    // The type list holds the filters in their order; Qt 6.4's selectedNameFilter() gives only the
    // description when the patterns are hidden.
    const int chosen = TypeList()->currentIndex();
    return chosen >= 0 && chosen < int(filters.size()) ? filters[size_t(chosen)].patterns : QStringList();
}

// Replaces the patterns the dialog's own handler has just listed by, when they hold "*.*", the
// pattern for every file.
void TFileDialog::ListChosenType()
{
    const QStringList patterns = ChosenPatterns();
    if (!patterns.contains(kEveryFile))
        return;
    if (auto *files = dialog->findChild<QFileSystemModel *>())
        files->setNameFilters(AsListed(patterns));
}

bool TFileDialog::Execute()
{
    dialog->selectFile(fileName);
    const int result = dialog->exec();
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    fileName = dialog->selectedFiles().constFirst();
    return true;
}

TOpenDialog::TOpenDialog(QWidget *owner, const std::vector<FileFilter> &types, int filterIndex,
                         const QString &defaultExt)
    : TFileDialog(owner, QFileDialog::AcceptOpen, types, filterIndex, defaultExt)
{
}

TSaveDialog::TSaveDialog(QWidget *owner, const std::vector<FileFilter> &types, int filterIndex,
                         const QString &defaultExt)
    : TFileDialog(owner, QFileDialog::AcceptSave, types, filterIndex, defaultExt)
{
}

} // namespace platform
