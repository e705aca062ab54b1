// The window's simple components: toolbar strip, speed buttons, status bar with panels, and the
// dialog components that no command opens.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <vector>

namespace platform {

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget *parent);
};

// Never takes the keyboard focus, so a click leaves focus and selection in the editing area.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    TSpeedButton(QWidget *parent, const QString &hint, const QString &picture, QSize pictureSize);
};

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    TStatusBar(QWidget *parent, const std::vector<int> &panelWidths);
    std::vector<QLabel *> Panels;
};

// A dialog component that stays invisible because no command opens it; it records only its kind.
class TDialogComponent : public QObject {
    Q_OBJECT
public:
    TDialogComponent(QObject *owner, const QString &kind);
    const QString Kind;
};

// The busy pointer for as long as a long operation runs.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace platform
