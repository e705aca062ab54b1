// The clipboard commands: each handler is one call on the editing area.
#include "mainwindow/form1.h"

void TForm1::cut(QObject *) { Memo1->CutToClipboard(); }

void TForm1::SpeedButton4Click(QObject *) { Memo1->CutToClipboard(); }

void TForm1::copy(QObject *) { Memo1->CopyToClipboard(); }

void TForm1::SpeedButton5Click(QObject *) { Memo1->CopyToClipboard(); }

void TForm1::paste(QObject *) { Memo1->PasteFromClipboard(); }

void TForm1::SpeedButton6Click(QObject *) { Memo1->PasteFromClipboard(); }
