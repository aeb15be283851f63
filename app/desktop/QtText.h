#pragma once

#include <QString>
#include <string>
#include <string_view>

// The engine's wide texts and Qt's strings, without loss (wchar_t is 32-bit here).
inline QString toQString(std::wstring_view text) {
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::wstring toWString(const QString& text) { return text.toStdWString(); }
