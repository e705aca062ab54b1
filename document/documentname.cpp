// The document name lives for the whole run, apart from the window.
#include "document/documentname.h"

namespace document {

QString DocumentName;

void SetDocumentName(const QString &name) { DocumentName = name; }

} // namespace document
