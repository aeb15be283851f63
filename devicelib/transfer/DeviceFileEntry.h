#pragma once

#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/DateTimeFormat.h"
#include "devicelib/platform/Text.h"
#include "devicelib/transfer/DeviceDateTime.h"

namespace ZoDor {

// One entry of a device's file or folder list: created by a file transfer strategy, owned by
// the caller's list. All texts are derived once, at construction. A value type.
class DeviceFileEntry {
public:
    static constexpr std::uint32_t kFolderFlag = 0x02;

    DeviceFileEntry(std::wstring_view fullPath, const DeviceDateTime& dateTime, std::uint64_t size,
                    std::uint32_t flags)
        : isFolder_((flags & kFolderFlag) != 0),
          fullPath_(fullPath),
          dateTime_(dateTime),
          size_(size),
          flags_(flags) {
        std::wstring_view path = fullPath_.view();
        std::size_t separator = path.rfind(L'/');
        if (separator == std::wstring_view::npos) {
            separator = path.rfind(L'\\');
        }
        if (separator != std::wstring_view::npos) {
            directory_ = path.substr(0, separator + 1);
            name_ = path.substr(separator + 1);
        } else {
            name_ = path;
        }
        displayName_ = isFolder_ ? L"/" + name_.str() : name_.str();
        dateText_ = formatDateText(dateTime_);
        if (!isFolder_) {
            wchar_t text[32] = {};
            std::swprintf(text, 32, L"%15lu", static_cast<unsigned long>(size_ & 0xFFFFFFFFu));
            sizeText_ = text;
        }
    }

    bool isFolder() const { return isFolder_; }
    std::wstring_view fullPath() const { return fullPath_.view(); }
    // The full path up to and including its last "/" (or, without one, its last "\").
    std::wstring_view directory() const { return directory_.view(); }
    std::wstring_view name() const { return name_.view(); }
    // "/" + name for folders, the name for files.
    std::wstring_view displayName() const { return displayName_.view(); }
    const DeviceDateTime& dateTime() const { return dateTime_; }
    // The user's short date, a blank and the time (seconds shown as 0); empty for a date the
    // calendar does not have.
    std::wstring_view dateText() const { return dateText_.view(); }
    std::uint64_t size() const { return size_; }
    // The low 32 bits of the size, right-aligned in 15 columns; empty for folders.
    std::wstring_view sizeText() const { return sizeText_.view(); }
    std::uint32_t flags() const { return flags_; }

private:
    static std::wstring formatDateText(const DeviceDateTime& dt) {
        bool valid = dt.month >= 1 && dt.month <= 12 && dt.day >= 1 && dt.day <= 31 &&
                     dt.hour < 24 && dt.minute < 60 && dt.second < 60;
        if (!valid) {
            return {};
        }
        SystemTime time;
        time.year = dt.year;
        time.month = dt.month;
        time.day = dt.day;
        time.hour = dt.hour;
        time.minute = dt.minute;
        time.second = 0;
        std::wstring date = formatShortDate(time);
        std::wstring clock = formatShortTime(time);
        if (date.empty() || clock.empty()) {
            return {};
        }
        return date + L" " + clock;
    }

    bool isFolder_;
    NameString fullPath_;
    NameString directory_;
    NameString name_;
    NameString displayName_;
    DeviceDateTime dateTime_;
    NameString dateText_;
    std::uint64_t size_;
    NameString sizeText_;
    std::uint32_t flags_;
};

// The caller's growable list that sendFileList and sendFolderList append to.
using DeviceFileList = std::vector<std::unique_ptr<DeviceFileEntry>>;

}  // namespace ZoDor
