/*
 * Keeps a failure's text in a fixed buffer inside the exception and joins the pieces that text is
 * made of.
 */
#include "devicelib/core/error/KxException.h"

#include <algorithm>

namespace ZoDor {

// Names the class because a virtual call made here would not reach a subclass's override anyway.
KxException::KxException(std::wstring_view message) { KxException::setMessage(message); }

void KxException::setMessage(std::wstring_view text) {
    copyBounded(message_.data(), message_.size(), text);
}

std::wstring KxException::getMessage() const { return std::wstring(message_.data()); }

void KxException::getTypeName(wchar_t* buffer, int capacity) const {
    // Stops a negative capacity from becoming a huge size in the cast.
    if (capacity <= 0) {
        return;
    }
    copyBounded(buffer, static_cast<std::size_t>(capacity), kTypeName);
}

std::wstring composeMessage(std::initializer_list<std::wstring_view> pieces) {
    std::wstring text;
    for (std::wstring_view piece : pieces) {
        text.append(piece);
    }
    return text;
}

std::wstring operationPrefix(std::wstring_view className, std::wstring_view operation) {
    return composeMessage({className, L"::", operation, L" -- "});
}

}  // namespace ZoDor
