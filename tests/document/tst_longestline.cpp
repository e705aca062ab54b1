// A line longer than the editing area lays out on this machine: refused at the open with the
// capacity box, the text before kept; every shorter one opened. The view lays out a line whole,
// so such a line would otherwise end the program at its first paint.
#include "document/parallelload.h"
#include "documenttest.h"
#include "platform/editingarea/memo.h"
#include "referencerules.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

using namespace documenttest;
using platform::TMemo;

namespace {

const QString kCapacityBox = QStringLiteral("Text überschreitet Memo-Kapazität.");

// Whether a case reads the file on many threads or streamed (the file touched between the passes).
enum class Read { Parallel, Streamed };

} // namespace

Q_DECLARE_METATYPE(Read)

class tst_longestline : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { machineCapacity = TMemo::LineCapacity(); }
    void init();
    void cleanup();
    void lineAgainstCapacity_data();
    void lineAgainstCapacity();
    void lineOverTwoBillionBytes();

private:
    // Opens old.txt and types into it; the open box must then leave all of it as it was.
    void OpenChanged();
    void CompareWithBefore() const;

    qsizetype machineCapacity = 0;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Window> w;
    QByteArray textBefore;
    QString nameBefore;
};

void tst_longestline::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    w = std::make_unique<Window>();
    QVERIFY(w->active);
}

void tst_longestline::cleanup()
{
    document::SetBetweenPasses(nullptr);
    document::SetParallelChunkSize(512 << 10);
    TMemo::SetLineCapacity(machineCapacity);
    w.reset();
    dir.reset();
}

void tst_longestline::OpenChanged()
{
    const QString old = dir->filePath(QStringLiteral("old.txt"));
    QVERIFY(WriteBytes(old, "Alte Zeile\r\n"));
    COMMAND(*w, "ffnen1", {ChooseFile(old)});
    w->Type("X");
    textBefore = w->Text();
    nameBefore = document::DocumentName;
}

void tst_longestline::CompareWithBefore() const
{
    COMPARE_BYTES(w->Text(), textBefore);
    QCOMPARE(document::DocumentName, nameBefore);
    QCOMPARE(w->Panel(), QStringLiteral("Geändert"));
}

void tst_longestline::lineAgainstCapacity_data()
{
    QTest::addColumn<Read>("read");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fits"); // with a line capacity of 1000 bytes, the line end counted
    const QByteArray full = QByteArray(998, 'a') + "\r\n";
    const struct {
        const char *name;
        QByteArray bytes;
        bool fits;
    } cases[] = {
        {"a line of the capacity with its line end", full + full, true},
        {"one byte more", QByteArray(999, 'a') + "\r\n", false},
        {"no line end", QByteArray(1001, 'b'), false},
        {"lone CR made CR LF takes it over", QByteArray(999, 'c') + "\r", false},
        {"the last line is the long one", full.repeated(40) + QByteArray(1001, 'd'), false},
        {"a long line across chunks", full.repeated(3) + QByteArray(700, 'e') + full, false},
        {"a line through chunks without a line end", full + QByteArray(3000, 'f') + "\n" + full, false},
        {"lines of the capacity in every chunk", full.repeated(30), true},
        {"many short lines, text far over it", QByteArray("kurze Zeile\n").repeated(5000), true},
    };
    for (const Read read : {Read::Parallel, Read::Streamed}) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", read == Read::Parallel ? "parallel" : "streamed", c.name)
                << read << c.bytes << c.fits;
        }
    }
}

void tst_longestline::lineAgainstCapacity()
{
    QFETCH(Read, read);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fits);
    OpenChanged();
    if (QTest::currentTestFailed())
        return;
    TMemo::SetLineCapacity(1000);
    document::SetParallelChunkSize(1024); // so lines run across chunks
    const QString name = dir->filePath(QStringLiteral("neu.txt"));
    QVERIFY(WriteBytes(name, bytes));
    int passes = 0;
    if (read == Read::Streamed) // a new time between the passes: the parallel load gives up
        document::SetBetweenPasses([&] {
            ++passes;
            QVERIFY(WriteBytes(name, bytes));
        });
    if (fits) {
        COMMAND(*w, "ffnen1", {ChooseFile(name)});
        COMPARE_BYTES(w->Text(), reference::NormaliseLineBreaks(bytes));
        QCOMPARE(document::DocumentName, name);
    } else {
        QList<Shown> shown;
        COMMAND(*w, "ffnen1", {ChooseFile(name), Acknowledge()}, &shown);
        QVERIFY(IsErrorBox(shown.at(1)));
        QCOMPARE(shown.at(1).text, kCapacityBox);
        CompareWithBefore();
    }
    if (read == Read::Streamed)
        QCOMPARE(passes, 1);
}

// The sparse file costs no disk and reads as NUL bytes: one line, each character drawn as a box of
// its own, the layout's dearest kind. Where the machine cannot lay it out, the capacity box; where
// it can, the line shown and drawn to its end.
void tst_longestline::lineOverTwoBillionBytes()
{
    constexpr qint64 kLength = 2100000000;
    const QString name = dir->filePath(QStringLiteral("zeile.txt"));
    {
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const bool sized = ::ftruncate(fd, kLength) == 0;
        ::close(fd);
        QVERIFY(sized);
    }
    OpenChanged();
    if (QTest::currentTestFailed())
        return;
    qInfo("Longest line laid out here: %lld bytes", static_cast<long long>(TMemo::LineCapacity()));
    if (TMemo::LineCapacity() < kLength) {
        QList<Shown> shown;
        COMMAND(*w, "ffnen1", {ChooseFile(name), Acknowledge()}, &shown);
        QVERIFY(IsErrorBox(shown.at(1)));
        QCOMPARE(shown.at(1).text, kCapacityBox);
        CompareWithBefore();
        return;
    }
    COMMAND(*w, "ffnen1", {ChooseFile(name)});
    QCOMPARE(w->form.Memo1->DisplayLength(), kLength);
    QTest::keyClick(w->form.Memo1, Qt::Key_End, Qt::ControlModifier);
    w->form.Memo1->repaint();
    QCOMPARE(w->form.Memo1->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), long(kLength));
}

KLEINTEXT_TEST_MAIN(tst_longestline)
#include "tst_longestline.moc"
