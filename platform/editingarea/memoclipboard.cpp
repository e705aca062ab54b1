// The editing area's clipboard commands, and the text it hands to other programs.
#include "platform/editingarea/memo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>

namespace platform {

void TMemo::CutToClipboard() { RunEditCommand(SCI_CUT); }

void TMemo::CopyToClipboard() { SendScintilla(SCI_COPY); }

void TMemo::PasteFromClipboard()
{
    RunEditCommand(SCI_PASTE);
    if (std::exchange(refused, false))
        OverCapacity();
}

void TMemo::RunEditCommand(unsigned int command)
{
    BeginEdit(EditKind::Other);
    SendScintilla(command);
    RaisePendingChange();
}

bool TMemo::ClipboardHoldsText()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasText() && !mime->text().isEmpty();
}

QMimeData *TMemo::toMimeData(const QByteArray &text, bool rectangular) const
{
    QByteArray lf = text;
    lf.replace("\r\n", "\n"); // other programs here expect LF
    QMimeData *mime = QsciScintillaBase::toMimeData(lf, rectangular);
    // QString::fromUtf8 drops a byte-order mark at the start, but here it is a character of the text.
    if (lf.startsWith("\xEF\xBB\xBF"))
        mime->setText(QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(lf));
    return mime;
}

} // namespace platform
