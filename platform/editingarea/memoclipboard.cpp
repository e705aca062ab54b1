// The editing area's clipboard commands, and the text it hands to other programs.
#include "platform/editingarea/memo.h"

#include <QMimeData>
#include <QStringDecoder>

namespace platform {

void TMemo::CutToClipboard()
{
    SendScintilla(SCI_CUT);
    RaisePendingChange();
}

void TMemo::CopyToClipboard() { SendScintilla(SCI_COPY); }

void TMemo::PasteFromClipboard()
{
    SendScintilla(SCI_PASTE);
    RaisePendingChange();
    if (std::exchange(refused, false))
        OverCapacity();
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
