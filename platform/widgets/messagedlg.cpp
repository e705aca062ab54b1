// The question box with German caption and buttons; closing it counts as No.
#include "platform/widgets/messagedlg.h"

#include <QMessageBox>
#include <QPushButton>

namespace platform {

TModalResult MessageDlg(const QString &text, TMsgDlgType, std::initializer_list<TMsgDlgBtn> buttons, int)
{
    // No parent: the box is application-modal and centred on the screen.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigung"), text);
    QPushButton *yes = nullptr;
    QPushButton *no = nullptr;
    for (const TMsgDlgBtn button : buttons) {
        if (button == mbYes)
            yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
        else
            no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    }
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() == yes && yes)
        return mrYes;
    return mrNo;
}

} // namespace platform
