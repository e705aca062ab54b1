// The automatic access key rule on this window's menu levels and on the collisions it must settle.
#include "mainwindow/accesskeys.h"

#include <QTest>

// Passes whole menu levels to mainwindow::WithAutomaticAccessKeys and compares the complete
// returned list with the expected one. level_data fills a table with two string lists per row, the
// captions going in and the captions coming out, and QTest runs level once for each row. The rows
// share no state, so a new rule needs only a new row.
class tst_accesskeys : public QObject {
    Q_OBJECT
private slots:
    void level_data();
    void level();
};

void tst_accesskeys::level_data()
{
    // The column names and types must match the QFETCH lines in level(), which look them up by
    // name at run time.
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("shown");

    // D, B, F and H are defined, so only "Suchen" needs a key, and its S is still free.
    const QStringList bar = {"&Datei", "&Bearbeiten", "Suchen", "&Fenster", "&Hilfe"};
    QTest::newRow("menu bar") << bar << QStringList{"&Datei", "&Bearbeiten", "&Suchen", "&Fenster", "&Hilfe"};
    // The defined keys N, F, S, U, D, E and B all differ, so the level must come back unchanged,
    // separators included.
    const QStringList datei = {"&Neu",     "Ö&ffnen...", "&Speichern", "Speichern &unter...",
                               "-",        "&Drucken...", "Drucker&einrichtung...", "-", "&Beenden"};
    QTest::newRow("Datei keeps its keys") << datei << datei;
    const QStringList bearbeiten = {"&Rückgängig", "&Wiederholen <Befehl>", "-", "&Ausschneiden",
                                    "&Kopieren", "&Einfügen", "&Inhalte einfügen...", "-", "&Suchen...",
                                    "Erse&tzen...", "&Gehe zu...", "-", "&Verknüpfungen...", "&Objekt"};
    QTest::newRow("Bearbeiten keeps its keys") << bearbeiten << bearbeiten;
    QTest::newRow("Suchen gets S and E") << QStringList{"Suchen ...", "Ersetzen durch ..."}
                                         << QStringList{"&Suchen ...", "&Ersetzen durch ..."};
    const QStringList fenster = {"Neues &Fenster", "&Nebeneinander", "Ü&berlappend", "&Alle anordnen",
                                 "-", "&Verbergen", "&Zeigen..."};
    QTest::newRow("Fenster keeps its keys") << fenster << fenster;
    const QStringList hilfe = {"&Inhalt", "&Suchen...", "&Hilfe benutzen", "In&fo..."};
    QTest::newRow("Hilfe keeps its keys") << hilfe << hilfe;

    // Both define D. The upper entry keeps it and the lower one goes on to its next letter, R.
    QTest::newRow("same defined key: the lower entry moves")
        << QStringList{"&Datei", "&Drucken"} << QStringList{"&Datei", "D&rucken"};
    QTest::newRow("same key in other case") << QStringList{"&suchen", "&Speichern"}
                                            << QStringList{"&suchen", "S&peichern"};
    QTest::newRow("third entry with a taken key")
        << QStringList{"&Neu", "Neues &Fenster", "&Nebeneinander"}
        << QStringList{"&Neu", "Neues &Fenster", "N&ebeneinander"};
    // Defined keys count before automatic ones are given out: S belongs to the lower entry, so
    // "Suchen" falls back to U.
    QTest::newRow("key defined below is taken") << QStringList{"Suchen", "&Speichern"}
                                                << QStringList{"S&uchen", "&Speichern"};
    QTest::newRow("no free letter: no key") << QStringList{"&ab", "&ba", "ab"}
                                            << QStringList{"&ab", "&ba", "ab"};
    // A and B are taken and the space is not eligible, which leaves the 7.
    QTest::newRow("digit when the letters are taken") << QStringList{"&ab", "&ba", "ab 7"}
                                                      << QStringList{"&ab", "&ba", "ab &7"};
    QTest::newRow("digit first") << QStringList{"2024"} << QStringList{"&2024"};
    QTest::newRow("umlaut not eligible") << QStringList{"Übung", "Ärger"} << QStringList{"Ü&bung", "Ä&rger"};
    QTest::newRow("nothing eligible") << QStringList{"ÄÖÜ ...", "-"} << QStringList{"ÄÖÜ ...", "-"};
    QTest::newRow("punctuation skipped") << QStringList{"&X", "X-Ray"} << QStringList{"&X", "X-&Ray"};
    QTest::newRow("literal ampersand is no key") << QStringList{"Drag && Drop"} << QStringList{"&Drag && Drop"};
    // A is defined below and the doubled ampersand is text, so the marker lands before B.
    QTest::newRow("literal ampersand skipped") << QStringList{"A && B", "&A"} << QStringList{"A && &B", "&A"};
    // The first two ampersands are one literal character and the third marks J, so "Jo" has to
    // take O.
    QTest::newRow("key after a literal ampersand") << QStringList{"&&&Ja", "Jo"} << QStringList{"&&&Ja", "J&o"};
    QTest::newRow("leading literal ampersand") << QStringList{"&&Co"} << QStringList{"&&&Co"};
    QTest::newRow("separators take no key") << QStringList{"-", "Neu", "-", "Nein"}
                                            << QStringList{"-", "&Neu", "-", "N&ein"};
    QTest::newRow("empty caption") << QStringList{""} << QStringList{""};
    QTest::newRow("empty level") << QStringList{} << QStringList{};
}

void tst_accesskeys::level()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, shown);
    // Comparing whole lists also catches a lost, added or reordered entry.
    QCOMPARE(mainwindow::WithAutomaticAccessKeys(captions), shown);
}

QTEST_GUILESS_MAIN(tst_accesskeys)
#include "tst_accesskeys.moc"
