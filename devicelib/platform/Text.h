#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ZoDor {

// Fixed capacities of the library's texts, in characters, without the terminator.
inline constexpr std::size_t kMaxNameChars = 260;     // names and paths
inline constexpr std::size_t kMaxMessageChars = 512;  // exception messages

// The first `maxChars` characters of `text` (all of it when shorter).
std::wstring cutText(std::wstring_view text, std::size_t maxChars);

// Copies `text` into `buffer` of `capacity` elements: at most capacity - 1 characters, always
// terminated. Does nothing when capacity is 0 or buffer is null. Returns the characters copied.
std::size_t copyBounded(wchar_t* buffer, std::size_t capacity, std::wstring_view text);

// A text of at most MaxChars characters, kept terminated in place like the library's
// fixed-size arrays: longer input is cut.
template <std::size_t MaxChars>
class BoundedWString {
public:
    BoundedWString() { chars_[0] = L'\0'; }
    BoundedWString(std::wstring_view text) { assign(text); }  // NOLINT: converts like a string

    void assign(std::wstring_view text) {
        length_ = copyBounded(chars_.data(), chars_.size(), text);
    }
    BoundedWString& operator=(std::wstring_view text) {
        assign(text);
        return *this;
    }

    std::wstring_view view() const { return {chars_.data(), length_}; }
    std::wstring str() const { return std::wstring(view()); }
    const wchar_t* c_str() const { return chars_.data(); }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    static constexpr std::size_t capacity() { return MaxChars; }

    friend bool operator==(const BoundedWString& a, const BoundedWString& b) {
        return a.view() == b.view();
    }

private:
    std::array<wchar_t, MaxChars + 1> chars_{};
    std::size_t length_ = 0;
};

using NameString = BoundedWString<kMaxNameChars>;

// UTF-8 for the terminal, logs and file names handed to the operating system. Invalid
// sequences become U+FFFD; this never throws.
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

}  // namespace ZoDor
