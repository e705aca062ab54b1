// The one error type the platform raises; its text is what the error box shows.
#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
    QString Message() const { return text; }

private:
    QString text;
};

} // namespace platform
