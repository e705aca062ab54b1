// Times the whole program's start as the X server sees it: until it maps its first top-level window.
#include "bench/startup.h"

#include "bench/harness.h"

#include <QProcess>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <poll.h>

namespace bench {
namespace {

constexpr int kStartups = 11;

// From starting the program to the moment the X server maps its first top-level window.
std::optional<double> TimeStartup(const QString &display)
{
    xcb_connection_t *x = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(x))
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(x, xcb_change_window_attributes_checked(x, root, XCB_CW_EVENT_MASK, &mask));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    program.start(QStringLiteral(KLEINTEXT_PROGRAM), {});
    std::optional<double> ms;
    pollfd ready{xcb_get_file_descriptor(x), POLLIN, 0};
    while (!ms && timer.elapsed() < 20000) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && !ms)
                ms = Ms(timer);
            std::free(event);
        }
        if (!ms)
            poll(&ready, 1, 100);
    }
    program.kill();
    program.waitForFinished();
    xcb_disconnect(x);
    return ms;
}

} // namespace

std::optional<double> MeasureStartup()
{
    XServer server;
    if (server.display.isEmpty())
        return std::nullopt;
    std::fprintf(stderr, "Start-up on %s ...\n", qPrintable(server.display));
    TimeStartup(server.display); // the first start fills the page cache
    std::vector<double> times;
    for (int run = 0; run < kStartups; ++run) {
        if (const auto ms = TimeStartup(server.display))
            times.push_back(*ms);
    }
    if (times.empty())
        return std::nullopt;
    return Median(times);
}

} // namespace bench
