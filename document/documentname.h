// The current document's file name: a full path, or "Unbenannt" for a document without a file.
#pragma once

#include <QString>

namespace document {

inline const QString Untitled = QStringLiteral("Unbenannt");

// Empty from start-up until the first New, Open or Save As.
extern QString DocumentName;

void SetDocumentName(const QString &name);

} // namespace document
