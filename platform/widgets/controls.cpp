// The simple components, with the platform defaults the window definition relies on.
#include "platform/widgets/controls.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>

namespace platform {

TPanel::TPanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised); // the raised bevel
    setLineWidth(1);
}

TSpeedButton::TSpeedButton(QWidget *parent, const QString &hint, const QString &picture, QSize pictureSize)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setIcon(QIcon(picture));
    setIconSize(pictureSize);
    setToolTip(hint);
    setToolTipDuration(2500);
    setAccessibleName(hint);
}

TStatusBar::TStatusBar(QWidget *parent, const std::vector<int> &panelWidths) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
    // The panels keep their widths; a window narrower than their sum cuts them off at the right
    // instead of refusing to get narrower.
    auto *strip = new QWidget(this);
    strip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(strip);
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(0, 0, 0, 0);
    for (const int width : panelWidths) {
        auto *panel = new QLabel(strip);
        panel->setFixedWidth(width);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The name stays the panel's text, so a screen reader reads it and hears when it changes
        // (a fixed name would hide both); which panel it is goes into the description.
        panel->setAccessibleDescription(QStringLiteral("Statusfeld %1").arg(Panels.size() + 1));
        row->addWidget(panel);
        Panels.push_back(panel);
    }
    row->addStretch(1);
    addWidget(strip, 1);
}

TDialogComponent::TDialogComponent(QObject *owner, const QString &kind) : QObject(owner), Kind(kind) {}

BusyCursor::BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

BusyCursor::~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

} // namespace platform
