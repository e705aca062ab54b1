// Automatic access keys for one menu level.
#pragma once

#include <QStringList>

namespace mainwindow {

// Returns the captions of one menu level with access keys made unique: an entry without one, or
// whose key an entry above it already uses, gets the first letter A to Z or digit of its caption
// (compared in upper case) that no other entry of the level uses yet. Separators ("-") take part in
// nothing; an entry with no free character keeps no access key.
QStringList WithAutomaticAccessKeys(const QStringList &captions);

} // namespace mainwindow
