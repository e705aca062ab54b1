// The main window's frame on its screen: the least move, then the least shrink, that shows all of
// it; run on a screen where the designed window fits and on one where it does not.
#include "mainwindow/form1.h"
#include "platform/widgets/screenfit.h"
#include "testsupport.h"

#include <QMenuBar>
#include <QScreen>
#include <QTimer>

namespace {

QString Text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class tst_screenfit : public QObject {
    Q_OBJECT
private slots:
    void fitIntoArea_data();
    void fitIntoArea();
    void runShowsWholeFrame();
};

void tst_screenfit::fitIntoArea_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("fitted");
    const QRect screen(0, 0, 1366, 768);
    const QRect belowPanel(0, 32, 1920, 1048); // a panel along the top
    QTest::newRow("inside: kept") << QRect(301, 206, 1022, 559) << screen << QRect(301, 206, 1022, 559);
    QTest::newRow("touching every edge: kept") << screen << screen << screen;
    QTest::newRow("below the edge: up") << QRect(301, 206, 1022, 612) << screen << QRect(301, 156, 1022, 612);
    QTest::newRow("beyond the right edge: left")
        << QRect(451, 309, 1532, 885) << QRect(0, 0, 1920, 1080) << QRect(388, 195, 1532, 885);
    QTest::newRow("left of the area: right") << QRect(-40, 100, 500, 300) << screen << QRect(0, 100, 500, 300);
    QTest::newRow("under a panel: down") << QRect(301, 10, 1022, 612) << belowPanel << QRect(301, 32, 1022, 612);
    QTest::newRow("higher than the area: shrunk to it")
        << QRect(301, 206, 1022, 1200) << belowPanel << QRect(301, 32, 1022, 1048);
    QTest::newRow("wider than the area: shrunk to it")
        << QRect(301, 206, 1022, 559) << QRect(0, 0, 800, 600) << QRect(0, 41, 800, 559);
    QTest::newRow("larger both ways: the area") << QRect(451, 309, 2060, 1224) << screen << screen;
    QTest::newRow("area on a second screen")
        << QRect(1500, 900, 1022, 612) << QRect(1366, 0, 1280, 1024) << QRect(1500, 412, 1022, 612);
    QTest::newRow("no area known: kept") << QRect(301, 206, 1022, 612) << QRect() << QRect(301, 206, 1022, 612);
}

void tst_screenfit::fitIntoArea()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, area);
    QFETCH(QRect, fitted);
    QCOMPARE(platform::FitIntoArea(frame, area), fitted);
}

// Start-up shows the window at its designed place and size where its frame fits the screen's
// available area; elsewhere the whole frame is on the screen, each edge either where it was
// designed or at the area's edge, and the size kept where the area is large enough.
void tst_screenfit::runShowsWholeFrame()
{
    platform::Application->CreateForm(Form1);
    const QRect area = Form1->screen()->availableGeometry();
    QRect frame, client;
    QTimer::singleShot(0, Form1, [&] {
        if (!QTest::qWaitForWindowExposed(Form1))
            qWarning("the window was not shown");
        frame = Form1->frameGeometry();
        client = Form1->geometry();
        Form1->windowHandle()->close();
    });
    platform::Application->Run();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QRect designed(QPoint(301, 206), QSize(1020, 556 + Form1->menuBar()->height()).grownBy(margins));
    const QString seen = QStringLiteral("frame %1, designed %2, area %3").arg(Text(frame), Text(designed), Text(area));
    QVERIFY2(area.contains(frame), qPrintable(seen));
    if (area.contains(designed))
        QVERIFY2(frame == designed, qPrintable(seen));
    if (designed.width() <= area.width())
        QVERIFY2(frame.width() == designed.width()
                     && (frame.left() == designed.left() || frame.right() == area.right()),
                 qPrintable(seen));
    else
        QVERIFY2(frame.width() == area.width() && frame.left() == area.left(), qPrintable(seen));
    if (designed.height() <= area.height())
        QVERIFY2(frame.height() == designed.height()
                     && (frame.top() == designed.top() || frame.bottom() == area.bottom()),
                 qPrintable(seen));
    else
        QVERIFY2(frame.height() == area.height() && frame.top() == area.top(), qPrintable(seen));
}

KLEINTEXT_TEST_MAIN(tst_screenfit)
#include "tst_screenfit.moc"
