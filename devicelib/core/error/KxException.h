#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "devicelib/platform/Text.h"

namespace ZoDor {

// Root of the library's one failure channel. Thrown by value, caught by reference; callers
// decide by class, never by message. The message holds at most 512 characters: longer text
// is cut. Abstract: only the concrete classes of the five families can be created.
class KxException {
public:
    virtual ~KxException() = default;

    // Replaces the message with the first 512 characters of `text`.
    virtual void setMessage(std::wstring_view text);
    virtual std::wstring getMessage() const;

    // Writes the printable name of the root class, the same for every subclass, into `buffer`
    // of `capacity` elements: at most capacity - 1 characters, always terminated.
    virtual void getTypeName(wchar_t* buffer, int capacity) const;

    static constexpr std::wstring_view kTypeName = L"ZoDor::KxException *";

protected:
    KxException() = default;
    explicit KxException(std::wstring_view message);
    KxException(const KxException&) = default;
    KxException& operator=(const KxException&) = default;

private:
    std::array<wchar_t, kMaxMessageChars + 1> message_{};
};

// The message of a failure: the pieces joined with nothing between them (prefix, detail, and
// around a named subject its opening and closing parts). The exception cuts it at 512.
std::wstring composeMessage(std::initializer_list<std::wstring_view> pieces);

// The prefix that begins the message of a failure in `operation` of `className`:
// "Class::operation -- ".
std::wstring operationPrefix(std::wstring_view className, std::wstring_view operation);

// Throws E with the composed message.
template <class E>
[[noreturn]] void raise(std::initializer_list<std::wstring_view> pieces) {
    throw E(composeMessage(pieces));
}

}  // namespace ZoDor

// Declares a concrete exception class: it adds nothing to its base but its name.
#define ZODOR_CONCRETE_EXCEPTION(Name, Base)                        \
    class Name : public Base {                                      \
    public:                                                         \
        Name() = default;                                           \
        explicit Name(std::wstring_view message) : Base(message) {} \
    }

// Declares an abstract family base.
#define ZODOR_FAMILY_EXCEPTION(Name)                                       \
    class Name : public KxException {                                      \
    protected:                                                             \
        Name() = default;                                                  \
        explicit Name(std::wstring_view message) : KxException(message) {} \
    }
