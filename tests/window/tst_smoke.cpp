// Smoke check of the shared test set-up: the window builds, typing reaches the editing area.
#include "mainwindow/form1.h"
#include "testsupport.h"

class tst_smoke : public QObject {
    Q_OBJECT
private slots:
    void typingChangesTextAndIndicator()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClicks(form.Memo1, "ab");
        QCOMPARE(form.Memo1->Text(), QByteArray("ab"));
        QCOMPARE(form.StatusBar1->Panels[0]->text(), QStringLiteral("Geändert"));
        QTest::keyClick(form.Memo1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form.Memo1->Text(), QByteArray("ab"));
        QTest::keyClick(form.Memo1, Qt::Key_Return);
        QCOMPARE(form.Memo1->Text(), QByteArray("ab\r\n"));
    }
};

KLEINTEXT_TEST_MAIN(tst_smoke)
#include "tst_smoke.moc"
