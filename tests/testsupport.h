// What the tests share: a main that starts the real application object, a byte comparison that names
// the first differing offset, and a driver for modal dialogs.
#pragma once

#include "platform/widgets/application.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>

// Starts the application object as the program does (German translations, tooltip timing), then
// runs the test class.
#define KLEINTEXT_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char *argv[])                                                                   \
    {                                                                                                  \
        platform::TApplication application(argc, argv);                                                \
        application.Initialize();                                                                      \
        TestClass test;                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                     \
        return QTest::qExec(&test, argc, argv);                                                        \
    }

namespace testsupport {

// Empty when equal; otherwise where and how the two byte strings first differ.
inline QString ByteDifference(const QByteArray &actual, const QByteArray &expected)
{
    const qsizetype common = std::min(actual.size(), expected.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (actual[i] != expected[i])
            return QStringLiteral("first difference at offset %1: 0x%2 instead of 0x%3 (sizes %4 and %5)")
                .arg(i)
                .arg(quint8(actual[i]), 2, 16, QLatin1Char('0'))
                .arg(quint8(expected[i]), 2, 16, QLatin1Char('0'))
                .arg(actual.size())
                .arg(expected.size());
    }
    if (actual.size() != expected.size())
        return QStringLiteral("equal up to offset %1, then sizes %2 and %3 differ")
            .arg(common)
            .arg(actual.size())
            .arg(expected.size());
    return {};
}

#define COMPARE_BYTES(actual, expected)                                                                \
    do {                                                                                               \
        const QString difference = testsupport::ByteDifference((actual), (expected));                 \
        QVERIFY2(difference.isEmpty(), qPrintable(difference));                                        \
    } while (false)

// Whether a window that just opened takes input yet: shown, and the window system's activation of
// it handled. The offscreen platform queues that activation; acted on before it arrives, a menu or
// dialog closes first, the late activation then makes the closed window the focus window, and the
// main window's shortcuts stop while plain keys still reach the editing area.
inline bool TakesInput(const QWidget *window)
{
    return window->isVisible() && window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle();
}

// Lets everything already queued run: the window system's events, posted events and due timers,
// until a call queued behind them has run, and one round more. What a step queued has happened once
// this returns, however slowly the machine runs; a fixed pause would only make that likely.
inline void LetQueuedWorkRun()
{
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        qApp, [reached] { *reached = true; }, Qt::QueuedConnection);
    while (!*reached)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Gives a window the focus back after a dialog, as a window manager does and the offscreen
// platform does not, and waits until the keyboard focus has really arrived in focus.
inline bool Reactivate(QWidget *window, QWidget *focus, int timeoutMs = 5000)
{
    window->activateWindow();
    return QTest::qWaitFor([&] { return window->isActiveWindow() && QApplication::focusWidget() == focus; },
                           timeoutMs);
}

// Runs act on the next modal dialog as soon as it is shown, while the code under test waits in its
// nested event loop. Call before the action that opens the dialog; check WasRun() afterwards.
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget *)> act, int timeoutMs = 10000)
    {
        auto *timer = new QTimer(qApp);
        timer->setInterval(10);
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        QObject::connect(timer, &QTimer::timeout, timer, [run = run, timer, act, started, timeoutMs] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && TakesInput(modal)) {
                timer->stop();
                timer->deleteLater();
                *run = true;
                act(modal);
            } else if (started->elapsed() > timeoutMs) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
    }
    bool WasRun() const { return *run; }

private:
    std::shared_ptr<bool> run = std::make_shared<bool>(false);
};

} // namespace testsupport
