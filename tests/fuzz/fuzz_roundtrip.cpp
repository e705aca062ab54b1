// libFuzzer entry: any byte string, loaded and saved, comes back with only its lone CR and LF turned
// into CR LF, in both display code pages; a broken property aborts with its description.
#include "roundtrip.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {
fuzz::RoundTrip *roundTrip = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The editing area is a widget; libFuzzer's own arguments are kept away from Qt's parser.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kleintext_fuzz";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    roundTrip = new fuzz::RoundTrip;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QString failure =
        roundTrip->Check(QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "round trip broken: %s\n", qPrintable(failure));
        std::abort();
    }
    return 0;
}
