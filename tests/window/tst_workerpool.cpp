// The editing component's kept threads, which move a long line's positions: where no thread can be
// had, every piece of a job still runs, on the calling thread, and nothing ends the program.
#include <cstddef>

#include "WorkerPool.h"

#include <QtTest>

#include <grp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Ran {
    std::vector<int> times;
    std::vector<pthread_t> on;
};

void Record(void *context, size_t piece)
{
    Ran &ran = *static_cast<Ran *>(context);
    ++ran.times[piece];
    ran.on[piece] = pthread_self();
}

} // namespace

class tst_workerpool : public QObject {
    Q_OBJECT
private slots:
    void everyPieceRunsWithoutThreads();
};

// The pool is made at its first use, which is this test's, in a process that may start no thread
// (a process limit of 0 for a user other than root, whom the limit does not bind).
void tst_workerpool::everyPieceRunsWithoutThreads()
{
    if (geteuid() == 0)
        QVERIFY(setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_NPROC, &limit) == 0);
    const rlimit none{0, limit.rlim_max};
    QVERIFY(setrlimit(RLIMIT_NPROC, &none) == 0);
    bool threadStarted = true;
    try {
        std::thread([] {}).join();
    } catch (const std::system_error &) {
        threadStarted = false;
    }

    Ran ran{std::vector<int>(16), std::vector<pthread_t>(16)};
    Scintilla::RunPieces(Record, &ran, ran.times.size());
    const size_t atOnce = Scintilla::PiecesAtOnce();
    QVERIFY(setrlimit(RLIMIT_NPROC, &limit) == 0); // the sanitizers' leak check needs a thread at exit

    QVERIFY2(!threadStarted, "a thread could still be started: the limit did not hold");
    QCOMPARE(atOnce, size_t(1));
    for (size_t piece = 0; piece < ran.times.size(); ++piece) {
        QCOMPARE(ran.times[piece], 1);
        QVERIFY(pthread_equal(ran.on[piece], pthread_self()));
    }
    // With threads to be had again, a job still finishes whole.
    Ran again{std::vector<int>(16), std::vector<pthread_t>(16)};
    Scintilla::RunPieces(Record, &again, again.times.size());
    QCOMPARE(again.times, std::vector<int>(16, 1));
}

QTEST_APPLESS_MAIN(tst_workerpool)
#include "tst_workerpool.moc"
