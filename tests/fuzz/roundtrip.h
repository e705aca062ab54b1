// One round trip of arbitrary bytes through the reading and writing rules, shared by the fuzz target
// and the test that replays the seed corpus.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace platform {
class TMemo;
}

namespace fuzz {

class RoundTrip {
public:
    // Needs a QApplication; keeps one editing area and one scratch folder for every round.
    RoundTrip();
    ~RoundTrip();

    // Loads input and saves it again, by file and by chunks, in both display code pages, and checks
    // the code-page and line-break functions on it. Empty when every property held, else the first
    // that did not.
    QString Check(QByteArrayView input);
    // Only the file round trip, for inputs too large for the byte-by-byte checks.
    QString CheckFile(QByteArrayView input) { return LoadAndSave(input, "file"); }

private:
    QString LoadAndSave(QByteArrayView bytes, const char *what);
    QString ReplaceInChunks(QByteArrayView bytes, qsizetype chunk, const char *what);
    QString SaveAndCompare(QByteArrayView expected, const char *what);
    QString ExpectText(QByteArrayView expected, const char *what) const;
    QString ExpectCodePage(QByteArrayView expected, bool replaced, const char *what) const;

    std::unique_ptr<platform::TMemo> memo;
    QTemporaryDir scratch;
    int changes = 0;
};

} // namespace fuzz
