// The modal question box.
#pragma once

#include <QString>
#include <initializer_list>

namespace platform {

enum TMsgDlgType { mtConfirmation };
enum TMsgDlgBtn { mbYes, mbNo };
enum TModalResult { mrNone, mrYes, mrNo };

// Asks text in a box centred on the screen; mrYes only when its Yes button was pressed.
TModalResult MessageDlg(const QString &text, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons,
                        int helpContext);

} // namespace platform
