// Text between the core's std::string and Qt. File paths and messages are the system's text (UTF-8); names
// inside model, skin and shader files are single-byte text (Latin-1), one character per byte.
#pragma once

#include <QString>

#include <string>

namespace tarvel {

inline QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string ToUtf8(const QString& s) {
    return s.toStdString();
}

inline QString FromLatin1(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string ToLatin1(const QString& s) {
    return s.toLatin1().toStdString();
}

} // namespace tarvel
