// Pastes from another program (xclip) on a real X server: the selection read as its owner's bytes.
#include "document/textfile.h"
#include "mainwindow/form1.h"
#include "testsupport.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

class tst_xselection : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;

    // xclip owns the selection with these bytes under that target alone; it goes into the
    // background once it owns it, and ends when it loses it. Qt's own answers (the plain path's) are
    // the new owner's only once Qt has heard of the change.
    void Offer(QClipboard::Mode mode, const QByteArray &target, const QByteArray &bytes)
    {
        QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);
        const QString name = dir.filePath("offered");
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        QProcess xclip;
        const QString selection = mode == QClipboard::Selection ? QStringLiteral("primary")
                                                                : QStringLiteral("clipboard");
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), selection, QStringLiteral("-t"),
                                              QString::fromLatin1(target), QStringLiteral("-i"), name});
        QVERIFY2(xclip.waitForFinished(20000) && xclip.exitCode() == 0, "xclip did not take the selection");
        QTRY_VERIFY_WITH_TIMEOUT(changed.contains({QVariant::fromValue(mode)}), 20000);
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow(); // no window manager here
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void cleanup() { form.reset(); }

    void pasteMatchesQtsText_data()
    {
        QTest::addColumn<QByteArray>("file"); // pasted at its end
        QTest::addColumn<QByteArray>("selection");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<bool>("read"); // read here from the X server, not through Qt
        QTest::addColumn<bool>("asBytes"); // its bytes taken as they are, not through text()
        const QByteArray seams = "abcd\r\nefg\r\rhij\n\nklmn\r\n\xC3\xA4xyz\xE2\x82\xAC"
                                 "abc\xF0\x9F\x98\x80\xC5\x82q\r";
        QByteArray big; // more than the X server takes in one request: given in pieces (INCR)
        while (big.size() < (20 << 20))
            big += "Gr\xC3\xBC\xC3\x9F"
                   "e aus K\xC3\xB6ln\n";
        for (const auto &[pageName, file] :
             {std::pair{"UTF-8", QByteArray("<")}, std::pair{"Windows-1252", QByteArray("\xFC")}}) {
            const char *page = pageName; // clang 14 captures no structured binding in a lambda
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString(page) + ": " + name));
            };
            row("UTF8_STRING an Nähten") << file << QByteArray("clipboard") << QByteArray("UTF8_STRING") << seams
                                         << true << true;
            row("UTF8_STRING auf PRIMARY")
                << file << QByteArray("primary") << QByteArray("UTF8_STRING") << seams << true << true;
            row("UTF8_STRING, NUL am Ende") << file << QByteArray("clipboard") << QByteArray("UTF8_STRING")
                                            << QByteArray("a\0b\n\0", 5) << true << true;
            row("UTF8_STRING kein UTF-8") << file << QByteArray("clipboard") << QByteArray("UTF8_STRING")
                                          << QByteArray("ab\xFF\xC3(\n") << true << false;
            row("UTF8_STRING Byte-Order-Mark") << file << QByteArray("clipboard") << QByteArray("UTF8_STRING")
                                               << QByteArray("\xEF\xBB\xBFz\n") << true << false;
            row("UTF8_STRING in Stücken")
                << file << QByteArray("clipboard") << QByteArray("UTF8_STRING") << big << true << true;
            row("STRING ist Latin-1") << file << QByteArray("clipboard") << QByteArray("STRING")
                                      << QByteArray("Stra\xDF"
                                                    "e \xB5\r\x80\n\0",
                                                    12)
                                      << true << true;
            row("text/plain") << file << QByteArray("clipboard") << QByteArray("text/plain") << seams << true << true;
            row("charset=utf-8, NUL bleibt")
                << file << QByteArray("clipboard") << QByteArray("text/plain;charset=utf-8") << QByteArray("z\0", 2)
                << true << true;
            row("TEXT geht durch Qt") << file << QByteArray("clipboard") << QByteArray("TEXT")
                                      << QByteArray("Stra\xDF"
                                                    "e\n")
                                      << false << true;
        }
    }

    // A paste from another program makes exactly what the plain path made of Qt's text() of the same
    // offer (the text's rules, then NULs as spaces), whether its bytes were read here or through Qt.
    void pasteMatchesQtsText()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, selection);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, offered);
        QFETCH(bool, read);
        QFETCH(bool, asBytes);
        platform::SetInsertionChunkSize(5);
        const auto restore = qScopeGuard([] { platform::SetInsertionChunkSize(1 << 20); });
        const QString name = dir.filePath("text.txt");
        QFile text(name);
        QVERIFY(text.open(QIODevice::WriteOnly));
        QCOMPARE(text.write(file), file.size());
        text.close();
        platform::TMemo &memo = *form->Memo1;
        document::LoadFromFile(memo, name);
        const QByteArray before(memo.TextInOnePiece(), memo.DisplayLength());

        const QClipboard::Mode mode = selection == "primary" ? QClipboard::Selection : QClipboard::Clipboard;
        Offer(mode, target, offered);
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData(mode);
        QVERIFY(mime);
        QByteArray fixed;
        platform::FixInsertion(mime->text().toUtf8(), memo.DisplayCodePage(), fixed);
        const QByteArray expected = before + fixed.replace('\0', ' ');

        const quint64 reads = platform::XSelectionPastes(), bytePastes = platform::BytePastes();
        const quint64 filled = platform::FilledPastes();
        if (mode == QClipboard::Selection) {
            // Below the one short line: the middle button pastes at its end.
            QTest::mouseClick(memo.viewport(), Qt::MiddleButton, {}, memo.viewport()->rect().center());
        } else {
            memo.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
            QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
        }
        COMPARE_BYTES(QByteArray(memo.TextInOnePiece(), memo.DisplayLength()), expected);
        QCOMPARE(platform::XSelectionPastes() - reads, quint64(read ? 1 : 0));
        QCOMPARE(platform::BytePastes() - bytePastes, quint64(asBytes ? 1 : 0));
        QCOMPARE(platform::FilledPastes() - filled, quint64(1));
    }

    // On the X server a selection goes to PRIMARY as it is made; Ctrl+C then offers the same bytes on
    // CLIPBOARD instead of making them again, but only for the same range of the same text.
    void copySharesTheSelectionsText()
    {
        platform::TMemo &memo = *form->Memo1;
        QClipboard *clipboard = QGuiApplication::clipboard();
        const QString utf8 = QStringLiteral("text/plain;charset=utf-8");
        for (const QByteArray &text : {QByteArray("eins\r\nzwei"), QByteArray("drei\r\nvier")}) {
            memo.SetText(text); // a text of the same length: the range alone does not tell them apart
            const quint64 shared = platform::SharedCopies();
            QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(platform::SharedCopies() - shared, quint64(1));
            const QByteArray primary = clipboard->mimeData(QClipboard::Selection)->data(utf8);
            const QByteArray copied = clipboard->mimeData(QClipboard::Clipboard)->data(utf8);
            COMPARE_BYTES(primary, QByteArray(text).replace("\r\n", "\n"));
            COMPARE_BYTES(copied, primary);
            QCOMPARE(copied.constData(), primary.constData());
        }
    }

    // What this program owns is never asked of the X server: its owner is this process, which would
    // have to answer while it waits.
    void ownTextIsNotRead()
    {
        platform::TMemo &memo = *form->Memo1;
        memo.SetText("eins\r\nzwei");
        memo.SendScintilla(QsciScintillaBase::SCI_SELECTALL);
        QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QGuiApplication::clipboard()->ownsClipboard());
        memo.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        const quint64 reads = platform::XSelectionPastes();
        QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(platform::XSelectionPastes(), reads);
        COMPARE_BYTES(QByteArray(memo.TextInOnePiece(), memo.DisplayLength()), QByteArray("eins\r\nzweieins\r\nzwei"));
    }
};

KLEINTEXT_TEST_MAIN(tst_xselection)
#include "tst_xselection.moc"
