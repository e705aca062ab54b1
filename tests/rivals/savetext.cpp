// Saves one text through the program's own save, as a second window would: a letter repeated to a
// size, written to a name once a line arrives on standard input. With a fourth argument it prints
// "paused" once that many bytes are out and goes on at the next line, so that another save can be
// made to run in the middle of this one. Prints "done" or the error's text.
#include "platform/errors.h"
#include "platform/files/files.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: savetext NAME LETTER BYTES [PAUSE-AFTER-BYTES]\n");
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    const QByteArray piece = QByteArray(1 << 20, argv[2][0]);
    const qint64 size = QByteArray(argv[3]).toLongLong();
    const qint64 pause = argc == 5 ? QByteArray(argv[4]).toLongLong() : -1;
    std::string go;
    std::getline(std::cin, go);
    try {
        platform::WriteFile(name, [&](const platform::Writer &write) {
            for (qint64 at = 0; at < size; at += piece.size()) {
                if (at == pause) {
                    std::puts("paused");
                    std::fflush(stdout);
                    std::string on;
                    std::getline(std::cin, on);
                }
                write(QByteArrayView(piece).first(std::min<qint64>(piece.size(), size - at)));
            }
        });
        std::puts("done");
    } catch (const platform::Error &error) {
        std::puts(qPrintable(error.Message()));
    }
    return 0;
}
