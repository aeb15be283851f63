#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kxsim {

// A fault of the display's file protocols, for reliability tests. It strikes once, at block
// `block` of the next transfer that gets that far, and is then gone. Blocks count from 1:
// an upload's header is its block 1 (on BrailleSystem and DiRevAz the header frame, its
// first data frame block 2; on Vellix the header block); a download's or list's first block
// the display sends is block 1.
struct FileTransferFault {
    enum class Kind {
        Nak,           // the block is answered (upload) or replaced (download) by NAK and `code`
        Silence,       // no answer to the block (upload) / the block never comes (download)
        Corrupt,       // upload: the block arrives damaged (a page frame error);
                       // download: the block ends with a wrong byte instead of SYNC
        Oversized,     // download: the block announces one byte more than the PC accepts
        DropOff,       // the display drops off the line at the block
        DeviceCancel,  // download: the display cancels in place of the block
    };

    Kind kind = Kind::Nak;
    unsigned block = 1;
    std::uint8_t code = 0;  // for Nak

    // "nak", "silence", "corrupt", "oversized", "drop", "cancel".
    static std::optional<Kind> kindNamed(std::string_view name) {
        constexpr struct {
            std::string_view name;
            Kind kind;
        } kNames[] = {{"nak", Kind::Nak},         {"silence", Kind::Silence},
                      {"corrupt", Kind::Corrupt}, {"oversized", Kind::Oversized},
                      {"drop", Kind::DropOff},    {"cancel", Kind::DeviceCancel}};
        for (const auto& row : kNames) {
            if (row.name == name) {
                return row.kind;
            }
        }
        return std::nullopt;
    }
};

}  // namespace kxsim
