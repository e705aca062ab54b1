// The file dialogs as the window makes them: nothing taken from or left in the settings every Qt
// program shares, and a detail view whose type column shows each type whole.
#include "mainwindow/form1.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Another Qt program's dialog state as Qt 6.4 leaves it after a run: a side bar squeezed to nothing,
// the list view, and a folder it visited last.
QByteArray SharedState(const QString &visited)
{
    const QByteArray url = QUrl::fromLocalFile(visited).toEncoded();
    return "[FileDialog]\nhistory=" + url + "\nlastVisited=" + url
           + "\nqtVersion=6.4.2\nsidebarWidth=0\nviewMode=List\n";
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder the settings are looked for in, made with the state above before the application starts.
QTemporaryDir *configHome = nullptr;

// Opens a dialog, runs look while it is shown, then cancels it.
bool WhileShown(platform::TFileDialog &dialog, const std::function<void(QFileDialog *)> &look)
{
    testsupport::ModalAnswer answer([&](QWidget *) {
        look(dialog.Dialog());
        dialog.Dialog()->reject();
    });
    const bool confirmed = dialog.Execute();
    return answer.WasRun() && !confirmed;
}

} // namespace

class tst_filedialogs : public QObject {
    Q_OBJECT
private slots:
    void sharedSettingsNeitherReadNorWritten();
    void typeColumnShowsWholeTypes();
};

// Both dialogs open as the program designs them, whatever another program left behind, and a run
// that opened, cancelled and destroyed them leaves the shared file as it was and nothing beside it.
void tst_filedialogs::sharedSettingsNeitherReadNorWritten()
{
    const QString shared = configHome->filePath(QStringLiteral("QtProject.conf"));
    const QByteArray before = ReadFile(shared);
    QVERIFY(!before.isEmpty());
    {
        TForm1 form;
        for (platform::TFileDialog *dialog : {static_cast<platform::TFileDialog *>(form.OpenDialog1),
                                              static_cast<platform::TFileDialog *>(form.SaveDialog1)}) {
            QFileDialog::ViewMode mode = QFileDialog::List;
            QString folder;
            QList<int> split;
            QVERIFY(WhileShown(*dialog, [&](QFileDialog *shown) {
                mode = shown->viewMode();
                folder = shown->directory().absolutePath();
                split = shown->findChild<QSplitter *>(QStringLiteral("splitter"))->sizes();
            }));
            QCOMPARE(mode, QFileDialog::Detail);
            QCOMPARE(folder, QDir::currentPath());
            QVERIFY2(!split.isEmpty() && split.constFirst() > 0, "the side bar is squeezed to nothing");
        }
    }
    COMPARE_BYTES(ReadFile(shared), before);
    QCOMPARE(QDir(configHome->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("QtProject.conf")});
}

// Qt sizes the type column for "mp3Folder"; the German types of a folder and a text file are longer.
void tst_filedialogs::typeColumnShowsWholeTypes()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Unterordner")));
    QFile text(folder.filePath(QStringLiteral("brief.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("Hallo\r\n") == 7);
    text.close();

    TForm1 form;
    form.OpenDialog1->Dialog()->setDirectory(folder.path());
    QStringList types;
    int needed = 0, given = 0;
    QVERIFY(WhileShown(*form.OpenDialog1, [&](QFileDialog *shown) {
        auto *view = shown->findChild<QTreeView *>(QStringLiteral("treeView"));
        const QModelIndex root = view->rootIndex();
        // The types arrive with the files' details, which the model gathers on a thread of its own.
        if (!QTest::qWaitFor([&] {
                return view->model()->rowCount(root) == 2
                       && !view->model()->index(0, 2, root).data().toString().isEmpty()
                       && !view->model()->index(1, 2, root).data().toString().isEmpty();
            }))
            return;
        for (int row = 0; row < 2; ++row)
            types << view->model()->index(row, 2, root).data().toString();
        // The header resizes its columns a round of the event loop after the details arrive.
        const auto measure = [&] {
            needed = static_cast<QAbstractItemView *>(view)->sizeHintForColumn(2); // public there
            given = view->header()->sectionSize(2);
            return needed <= given;
        };
        if (!QTest::qWaitFor(measure))
            qWarning("the type column stayed narrower than its types");
    }));
    QCOMPARE(types.size(), 2);
    // The case shows the fault only with a type wider than Qt's own width.
    const QFontMetrics metrics(form.OpenDialog1->Dialog()->font());
    QVERIFY2(std::max(metrics.horizontalAdvance(types[0]), metrics.horizontalAdvance(types[1]))
                 > metrics.horizontalAdvance(QStringLiteral("mp3Folder")),
             qPrintable(types.join(u',')));
    QVERIFY2(needed <= given,
             qPrintable(
                 QStringLiteral("%1 need %2 pixels, the column has %3").arg(types.join(u',')).arg(needed).arg(given)));
}

// The shared settings of another program are in place before the application object starts, as
// they would be on a user's machine.
int main(int argc, char *argv[])
{
    QTemporaryDir config;
    configHome = &config;
    QFile shared(config.filePath(QStringLiteral("QtProject.conf")));
    if (!config.isValid() || !shared.open(QIODevice::WriteOnly) || shared.write(SharedState(QDir::tempPath())) <= 0)
        return 2;
    shared.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    platform::TApplication application(argc, argv);
    application.Initialize();
    tst_filedialogs test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filedialogs.moc"
