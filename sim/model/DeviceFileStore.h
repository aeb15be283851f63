#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kxsim {

// The files the PC stored on the display, as the display's own firmware sees them. The file
// protocols fill it; the display's firmware reads from it (a secondary processor is
// programmed from a stored file). Names are one char per byte, as they travel on the wire.
//
// The file-transfer families extend this with what their protocols carry; `put` and `find`
// are the part every user of the store relies on.
class DeviceFileStore {
public:
    // Stores `content` as `name`, replacing a file of that name.
    void put(std::string_view name, std::vector<std::uint8_t> content) {
        files_[std::string(name)] = std::move(content);
    }
    // The content of `name`, or null when there is no such file.
    const std::vector<std::uint8_t>* find(std::string_view name) const {
        const auto it = files_.find(std::string(name));
        return it == files_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, std::vector<std::uint8_t>> files_;
};

}  // namespace kxsim
