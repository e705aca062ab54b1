// The context menu's one level of undo: a 100 MB paste, undone and redone, timed and weighed.
#include "bench/undo.h"

#include "bench/harness.h"
#include "mainwindow/form1.h"
#include "platform/editingarea/memo.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>

namespace bench {
namespace {

constexpr qsizetype kUndoPaste = 100 << 20;

} // namespace

// 100 MB of lines pasted at the end of a short text, then undone and redone by the context menu's
// commands (pasted into an empty text, the undo would cost nothing: Scintilla frees the buffer of a
// text deleted whole). After each step: its time, the process's peak and its resident memory, in MB.
// The clipboard is emptied after the paste, so what stays resident is the text and the undo.
int UndoChild()
{
    Window window;
    platform::TMemo &memo = *window.form().Memo1;
    {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(UmlautLines(kUndoPaste, "\r\n")));
    }
    const auto report = [](const char *step, double ms) {
        std::printf("%s %.1f %ld %ld\n", step, ms, StatusKilobytes("VmHWM:") / 1024, StatusKilobytes("VmRSS:") / 1024);
    };
    memo.SetText("Anfang\r\n");
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    report("ready", 0);
    QElapsedTimer timer;
    timer.start();
    memo.PasteFromClipboard();
    const double pasted = Ms(timer);
    QGuiApplication::clipboard()->clear();
    report("paste", pasted);
    if (memo.DisplayLength() < kUndoPaste)
        return 1;
    timer.start();
    memo.Undo();
    report("undo", Ms(timer));
    if (memo.DisplayLength() != 8)
        return 1;
    timer.start();
    memo.Redo();
    report("redo", Ms(timer));
    return memo.DisplayLength() < kUndoPaste ? 1 : 0;
}

QByteArray MeasureUndo()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--undo")});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return {};
    return child.readAllStandardOutput();
}

void PrintUndo(const QByteArray &figures)
{
    std::printf("\nUndo of a 100 MB paste (context menu)   ms   Peak MB   Resident MB\n");
    if (figures.isEmpty()) {
        std::printf("  not measured (the child failed)\n");
        return;
    }
    for (const QByteArray &line : figures.trimmed().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        std::printf("  %-36s %7s %9s %13s\n", fields.value(0).constData(), fields.value(1).constData(),
                    fields.value(2).constData(), fields.value(3).constData());
    }
    std::printf("The paste keeps no copy for its undo; the undo copies out what it takes away, for the redo.\n");
}

} // namespace bench
