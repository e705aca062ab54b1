// The designed place and size are kept wherever the window fits its screen; elsewhere (1366 x 768,
// or 150 % on 1920 x 1080) the status bar and the horizontal scroll bar would lie below its edge.
#include "platform/widgets/screenfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

void Fit(QWidget *window)
{
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QRect frame = window->frameGeometry();
    QScreen *screen = QGuiApplication::screenAt(frame.topLeft());
    if (!screen)
        screen = window->screen();
    // At a fractional scale (150 %) Qt rounds the frame to whole pixels of its own, which can leave
    // the frame's last pixel on the screen beyond the edge; a pixel of room on each side keeps it in.
    const qreal ratio = window->devicePixelRatio();
    const int room = ratio == std::round(ratio) ? 0 : 1;
    const QMargins slack(room, room, room, room);
    const QRect fitted = FitIntoArea(frame + slack, screen->availableGeometry()) - slack;
    if (fitted == frame)
        return;
    window->resize(window->size() - (frame.size() - fitted.size()));
    window->move(fitted.topLeft());
}

// On X11 the window manager puts its frame around the window only once it is mapped, and says how
// large the frame is just before the window is first exposed: each move until then is fitted
// again, with the frame as far as it is known. From the first exposure on, the window is the
// user's to move, partly off the screen too.
class FitUntilExposed : public QObject {
public:
    explicit FitUntilExposed(QWidget *fitted) : QObject(fitted), window(fitted)
    {
        fitted->installEventFilter(this);
        fitted->windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window's move events come once Qt knows where frame and window are. A resize event can
        // come with the frame's new size and the window's old place, which puts the frame off by
        // the frame's width; the move that follows it is fitted.
        if (watched == window && event->type() == QEvent::Move)
            Fit(window);
        if (watched == window->windowHandle() && event->type() == QEvent::Expose
            && window->windowHandle()->isExposed()) {
            Fit(window);
            window->removeEventFilter(this);
            window->windowHandle()->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget *window;
};

} // namespace

QRect FitIntoArea(const QRect &frame, const QRect &area)
{
    if (area.isEmpty())
        return frame;
    QRect fitted(frame.topLeft(),
                 QSize(std::min(frame.width(), area.width()), std::min(frame.height(), area.height())));
    fitted.moveTo(std::clamp(frame.x(), area.x(), area.x() + area.width() - fitted.width()),
                  std::clamp(frame.y(), area.y(), area.y() + area.height() - fitted.height()));
    return fitted;
}

void ShowWithinScreen(QWidget *window)
{
    // Fitted before its QWindow is made, which is then made in the fitted place: a move of a made
    // window reaches the window manager late and would be reported in the middle of the framing.
    Fit(window);
    window->winId(); // the QWindow whose exposure ends the fitting
    new FitUntilExposed(window);
    window->show();
}

} // namespace platform
