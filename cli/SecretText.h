#pragma once

#include <string>
#include <string_view>

namespace kestrix {

// Overwrites every byte `text` holds, its spare capacity included, and empties it.
void wipe(std::string& text) noexcept;
void wipe(std::wstring& text) noexcept;

// A secret (a Bluetooth PIN) that is wiped when it goes, and never copied by accident: it can
// be moved, and read through view(). Nothing of it belongs in an error line or a debug line.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text) : text_(text) {}
    ~SecretText() { wipe(text_); }
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { wipe(other.text_); }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            wipe(text_);
            text_ = std::move(other.text_);
            wipe(other.text_);
        }
        return *this;
    }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    std::string_view view() const { return text_; }
    bool empty() const { return text_.empty(); }
    std::size_t size() const { return text_.size(); }

private:
    std::string text_;
};

}  // namespace kestrix
