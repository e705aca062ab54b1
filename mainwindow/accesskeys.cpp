// The automatic access key rule, as a pure function over one menu level's captions.
#include "mainwindow/accesskeys.h"

#include <QSet>

namespace mainwindow {
namespace {

// Index of the character an '&' marks, or -1 ("&&" is a literal ampersand).
qsizetype MarkedIndex(const QString &caption)
{
    // The bound keeps caption[i + 1] in range, so a lone '&' at the very end marks nothing.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return i + 1;
        // Skips the second half of a pair, so in "A&&&B" the third '&' is seen as a mark and the
        // result is 4.
        ++i;
    }
    return -1;
}

bool Eligible(QChar c)
{
    const QChar upper = c.toUpper();
    return (upper >= u'A' && upper <= u'Z') || (upper >= u'0' && upper <= u'9');
}

QString WithoutMark(const QString &caption, qsizetype marked)
{
    // The '&' sits at marked - 1: for "Erse&tzen...", marked is 5, and left(4) + mid(5) gives
    // "Ersetzen...".
    return marked < 0 ? caption : caption.left(marked - 1) + caption.mid(marked);
}

} // namespace

QStringList WithAutomaticAccessKeys(const QStringList &captions)
{
    QSet<QChar> used;
    QList<bool> keeps;
    // Settles every key that stays before any is handed out, so an added key cannot take one that
    // a later entry defines. Of two entries with the same key the upper one keeps it.
    for (const QString &caption : captions) {
        const qsizetype marked = MarkedIndex(caption);
        const bool keep = caption != u"-" && marked >= 0 && !used.contains(caption[marked].toUpper());
        if (keep)
            used.insert(caption[marked].toUpper());
        keeps << keep;
    }
    QStringList result;
    for (qsizetype n = 0; n < captions.size(); ++n) {
        const QString &caption = captions[n];
        if (caption == u"-" || keeps[n]) {
            result << caption;
            continue;
        }
        // A mark that lost to an entry above is removed even when no free character follows.
        const QString plain = WithoutMark(caption, MarkedIndex(caption));
        QString shown = plain;
        for (qsizetype i = 0; i < plain.size(); ++i) {
            if (plain[i] == u'&') { // a literal ampersand, written "&&"
                ++i;
                continue;
            }
            // After "&Neu", the entry "&Nein" finds N used and E free, and becomes "N&ein".
            if (Eligible(plain[i]) && !used.contains(plain[i].toUpper())) {
                used.insert(plain[i].toUpper());
                shown = plain.left(i) + u'&' + plain.mid(i);
                break;
            }
        }
        result << shown;
    }
    return result;
}

} // namespace mainwindow
