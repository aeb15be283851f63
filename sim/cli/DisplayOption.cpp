/*
 * Turns a text such as "model=84,port=hid,battery=50" into a DisplayOption. The text is first
 * split into key=value pairs and the model picked out, because the model's configuration is the
 * base that the other keys change. Then each pair is looked up in one static table of rows, and
 * the row's setter runs, in the order of the text. The setters share small value parsers, which
 * throw std::invalid_argument with a message that starts with the key. The same table supplies the
 * key documentation, so the help and the parser cannot list different keys.
 */
#include "sim/cli/DisplayOption.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "devicelib/platform/CodePage.h"
#include "devicelib/platform/Text.h"
#include "sim/cli/FileStoreLoader.h"
#include "sim/model/FileTransferFault.h"
#include "sim/model/ModelTable.h"
#include "sim/model/RequestKind.h"
#include "sim/wire/HexBytes.h"

namespace kxsim {
namespace {

// Being [[noreturn]], it can be the last statement of a function with a result, as in yesNo. The
// exception passes through parseDisplayOption, so its caller gets no half-filled option.
[[noreturn]] void fail(const std::string& message) { throw std::invalid_argument(message); }

// Nothing inside is escaped; the message shows the text as it was typed, and an empty text shows
// as a visible pair of quotes.
std::string quoted(std::string_view s) {
    std::string text;
    text.reserve(s.size() + 2);
    text.push_back('"');
    text.append(s);
    text.push_back('"');
    return text;
}

// A non-negative integer, decimal or with 0x, at most `max`.
std::uint64_t number(std::string_view key, std::string_view text, std::uint64_t max) {
    int base = 10;
    std::string_view digits = text;
    // The prefix counts only with something after it: 0x54 gives 84, while "0x" alone stays
    // decimal and fails at the x. It has to be cut off because from_chars does not accept it in
    // base 16. A leading zero does not mean octal, so 010 is 10.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint64_t value = 0;
    // from_chars skips no blanks and takes no plus sign, nor a minus for an unsigned type, so "
    // 5", "+5" and "-1" are all refused.
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // A value beyond 64 bits shows in ec, and trailing text such as the k of 40k in end, which
    // then stops short of the last character. The comparison with max is what lets callers cast
    // the result to a narrower type without loss, so a caller's max must fit the type it casts to.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        value > max) {
        fail(std::string(key) + ": " + quoted(text) + " is not a number from 0 to " +
             std::to_string(max));
    }
    return value;
}

// The words are matched exactly, so "Yes" is an error and does not quietly count as no.
bool yesNo(std::string_view key, std::string_view text) {
    if (text == "yes" || text == "true" || text == "on" || text == "1") {
        return true;
    }
    if (text == "no" || text == "false" || text == "off" || text == "0") {
        return false;
    }
    fail(std::string(key) + ": " + quoted(text) + " is not yes or no");
}

std::vector<std::uint8_t> hexBytes(std::string_view key, std::string_view text) {
    const std::optional<std::vector<std::uint8_t>> bytes = parseHexBytes(text);
    if (!bytes) {
        fail(std::string(key) + ": " + quoted(text) + " is not a list of hex bytes");
    }
    return *bytes;
}

// "M.m" (major.minor) or a plain 16-bit number.
std::uint16_t version(std::string_view key, std::string_view text) {
    // The dot alone decides how the text is read: 1.3 gives 1 << 8 | 3 = 0x0103, the same as
    // 0x0103 or 259, but a plain 1 is 0x0001 and not version 1.0.
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        return static_cast<std::uint16_t>(number(key, text, 0xFFFF));
    }
    const auto major = number(key, text.substr(0, dot), 255);
    // With both halves at most 255, the minor number cannot run into the major one. A second dot
    // ends up in this half and is refused by number, as is an empty half in "1." or ".3".
    const auto minor = number(key, text.substr(dot + 1), 255);
    return static_cast<std::uint16_t>(major << 8 | minor);
}

// Takes the present version by value and returns it with only major and minor replaced. The mode
// byte survives, so firmware= and mode= may come in either order. The parts are whole numbers, not
// a decimal fraction: 2.10 has minor 10 and 2.1 has minor 1.
FirmwareVersion firmware(std::string_view key, std::string_view text, FirmwareVersion v) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        fail(std::string(key) + ": " + quoted(text) + " is not MAJOR.MINOR");
    }
    v.major = static_cast<std::uint8_t>(number(key, text.substr(0, dot), 255));
    v.minor = static_cast<std::uint8_t>(number(key, text.substr(dot + 1), 255));
    return v;
}

// The two names are shorthands; a mode without a name can still be given as a number, so 2 and
// 0x02 both give 2.
std::uint8_t firmwareMode(std::string_view key, std::string_view text) {
    if (text == "iap") {
        return 0;
    }
    if (text == "normal") {
        return 1;
    }
    return static_cast<std::uint8_t>(number(key, text, 255));
}

std::vector<std::string> requestList(std::string_view key, std::string_view text) {
    std::vector<std::string> kinds;
    std::size_t start = 0;
    // With <= the loop also runs for an empty last piece, so an empty text, or one that ends in a
    // plus, yields an empty kind that has to pass the name check below. percentList treats both
    // cases differently.
    while (start <= text.size()) {
        // Without a further plus, find returns npos, and std::min turns that into the end of the
        // text. For "identify+serial" the pieces end at 8 and 15; start then becomes 16, past the
        // size of 15, and the loop stops.
        const std::size_t plus = std::min(text.find('+', start), text.size());
        const std::string_view kind = text.substr(start, plus - start);
        bool known = false;
        for (std::string_view n : requestNames()) {
            known = known || n == kind;
        }
        // The match is exact and case-sensitive. The list of known names is put together only when
        // it is needed for the message.
        if (!known) {
            std::string all;
            for (std::string_view n : requestNames()) {
                all += (all.empty() ? "" : ", ") + std::string(n);
            }
            fail(std::string(key) + ": unknown request " + quoted(kind) + " (known: " + all + ")");
        }
        kinds.emplace_back(kind);
        start = plus + 1;
    }
    return kinds;
}

// "10+40+90": bytes of 0 to 255, "+"-separated; empty gives none.
std::vector<std::uint8_t> percentList(std::string_view key, std::string_view text) {
    std::vector<std::uint8_t> values;
    std::size_t start = 0;
    // With < an empty text gives an empty list, and a plus at the end, as in "10+40+", is ignored.
    // An empty piece further in, as in "10++90", still reaches number and is refused.
    while (start < text.size()) {
        const std::size_t plus = std::min(text.find('+', start), text.size());
        values.push_back(
            static_cast<std::uint8_t>(number(key, text.substr(start, plus - start), 255)));
        start = plus + 1;
    }
    return values;
}

// "KIND[:CODE][@BLOCK]", for example "nak:14@3" or "drop@5".
FileTransferFault fileFault(std::string_view key, std::string_view text) {
    FileTransferFault fault;
    std::string_view kind = text;
    // The block is cut off before the colon is searched: "nak:14@3" gives block 3 and leaves
    // "nak:14", which gives code 14 and leaves "nak". A part that is absent keeps the default of
    // FileTransferFault.
    const std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
        fault.block = static_cast<unsigned>(number(key, text.substr(at + 1), 1000000));
        kind = text.substr(0, at);
    }
    const std::size_t colon = kind.find(':');
    // The code is accepted with every kind, not only with nak.
    if (colon != std::string_view::npos) {
        fault.code = static_cast<std::uint8_t>(number(key, kind.substr(colon + 1), 255));
        kind = kind.substr(0, colon);
    }
    // The name can be looked up only now that both suffixes are gone, and so the message quotes
    // the bare kind.
    const std::optional<FileTransferFault::Kind> k = FileTransferFault::kindNamed(kind);
    if (!k) {
        fail(std::string(key) + ": " + quoted(kind) +
             " is not nak, silence, corrupt, oversized, drop or cancel");
    }
    fault.kind = *k;
    return fault;
}

// "NAME+NAME+...": the tables of slots 1, 2, ... (an empty name leaves its slot free), named
// in the display's code page.
void tableNames(std::string_view key, std::string_view text, MaintenanceState& m) {
    constexpr std::size_t kMaxName = 74;  // what a table header frame holds
    // A second table-names= therefore replaces the first list instead of adding to it.
    m.tables = {};
    std::uint8_t slot = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t plus = std::min(text.find('+', start), text.size());
        // Checked for each piece before its content is looked at, so an empty piece counts too:
        // kSlots names followed by a plus are one too many.
        if (slot > MaintenanceState::kSlots) {
            fail(std::string(key) + ": more than 9 names");
        }
        // The limit applies to bytes in the display's code page, so the conversion has to come
        // before the length check. An umlaut, for example, takes two bytes in UTF-8 but one in a
        // Western code page.
        const std::string name = ZoDor::toAnsi(ZoDor::fromUtf8(text.substr(start, plus - start)));
        if (name.size() > kMaxName) {
            fail(std::string(key) + ": " + quoted(text.substr(start, plus - start)) +
                 " is longer than 74 bytes");
        }
        if (!name.empty()) {
            BrailleTableSlot table;
            table.name = name;
            m.slot(slot) = table;
        }
        // Advances for an empty name as well, which is what leaves a slot free: "A++C" fills slots
        // 1 and 3.
        ++slot;
        start = plus + 1;
    }
}

// Either of the two families is enough for files= to load subfolders as well.
bool hasFolders(std::uint8_t deviceType) {
    const Family f = ModelTable::lookup(deviceType).families;
    return hasFamily(f, Family::DiRevAzFiles) || hasFamily(f, Family::DiRevAzFolderFiles);
}

using Setter = std::function<void(DisplayOption&, std::string_view key, std::string_view value)>;

// One key of the option text: its documentation, whose key field is also what parseDisplayOption
// matches, beside the function that applies the value. The setter is handed the key so that its
// error messages can name it.
struct KeyRow {
    DisplayOptionKey doc;
    Setter set;
};

// Built on the first call and kept until the program ends, so references and pointers to its rows
// stay valid. A new key needs a row here and nothing else: parseDisplayOption and
// displayOptionKeys both read this table.
const std::vector<KeyRow>& keyRows() {
    static const std::vector<KeyRow> rows = {
        {{"model", "CODE|NAME", "device-type code (84, 0x54) or model name (Vivanta); required"},
         [](DisplayOption&, std::string_view, std::string_view) {}},
        {{"port", "com|hid",
          "front end: a pseudo-terminal COM port (default) or a virtual HID device"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             if (v == "com") {
                 s.frontEnd = FrontEndKind::Com;
             } else if (v == "hid") {
                 s.frontEnd = FrontEndKind::Hid;
             } else {
                 fail(std::string(k) + ": " + quoted(v) + " is not com or hid");
             }
         }},
        {{"version", "M.m|N|0", "protocol version answered to 0x0C (1.3 = 0x0103); 0 = no answer"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.protocolVersion = version(k, v);
         }},
        {{"serial", "TEXT", "serial number as stored on the display"},
         [](DisplayOption& s, std::string_view, std::string_view v) {
             s.config.serialNumber = std::string(v);
         }},
        {{"firmware", "M.m", "firmware version (major.minor, decimal)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.firmware = firmware(k, v, s.config.firmware);
         }},
        {{"mode", "normal|iap|N", "firmware mode byte (normal = 1, iap = 0)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.firmware.mode = firmwareMode(k, v);
         }},
        {{"bluetooth", "yes|no", "the Bluetooth variant"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.bluetooth = yesNo(k, v);
         }},
        {{"cells", "N", "cell count"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.cellCount = static_cast<int>(number(k, v, 1000));
         }},
        {{"service-info", "HEX", "stored 20-byte service-information record (40 hex digits)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             const std::vector<std::uint8_t> b = hexBytes(k, v);
             // serviceInfo is a fixed array, and std::copy does not check the target's size, so a
             // longer list would write past the end of r. A shorter one would leave zeros that
             // nobody asked for.
             if (b.size() != 20) {
                 fail(std::string(k) + ": needs exactly 20 bytes, got " + std::to_string(b.size()));
             }
             std::array<std::uint8_t, 20> r{};
             std::copy(b.begin(), b.end(), r.begin());
             s.config.serviceInfo = r;
         }},
        {{"pacing", "yes|no",
          "deliver bytes at the line rate (11 bits a byte; HID reports 1 ms apart)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.pacing = yesNo(k, v);
         }},
        {{"com", "N", "COM number to register (default: the first free one of the map file)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.pty.comNumber = static_cast<int>(number(k, v, 9999));
             // number has no lower limit other than 0, so zero needs its own check.
             if (s.pty.comNumber == 0) {
                 fail(std::string(k) + ": COM numbers start at 1");
             }
         }},
        {{"pid", "ID", "USB product id (default: the model's; 0x54 for 84, else a bridge id)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.hid.productId = static_cast<std::uint16_t>(number(k, v, 0xFFFF));
         }},
        {{"vid", "ID", "USB vendor id (default: the configured one)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.hid.vendorId = static_cast<std::uint16_t>(number(k, v, 0xFFFF));
         }},
        {{"interface", "N|none", "USB interface number (default 0); none = not a composite device"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             // number gives no negative result, so -1 cannot collide with an interface number that
             // was typed in.
             s.hid.interfaceNumber = v == "none" ? -1 : static_cast<int>(number(k, v, 99));
         }},
        {{"bridge", "yes|no", "serial bridge or native HID (default: by product id)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.hid.serialBridge = yesNo(k, v);
         }},
        {{"in", "N", "input report length with the report id (default 65)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             // The report id counts: 65 means one id byte and 64 bytes of data. The same holds for
             // out=.
             s.hid.inputReportLength = static_cast<std::uint16_t>(number(k, v, 4096));
         }},
        {{"out", "N", "output report length with the report id (default 65)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.hid.outputReportLength = static_cast<std::uint16_t>(number(k, v, 4096));
         }},
        {{"name", "TEXT", "unique part of the HID path"},
         [](DisplayOption& s, std::string_view, std::string_view v) {
             s.hid.name = std::string(v);
         }},
        {{"disk", "BYTES", "capacity of the file store (default 8388608); before files="},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             // Setters run in the order of the text, so a disk= after files= changes the capacity
             // only when the files have already been loaded.
             s.config.files.setCapacity(number(k, v, UINT64_MAX));
         }},
        {{"files", "DIR", "files the display starts with (with subfolders on DiRevAz models)"},
         [](DisplayOption& s, std::string_view, std::string_view v) {
             // The device type comes from the model's configuration, which is in place before the
             // first setter runs, so model= may stand after files= in the text.
             loadFolder(std::string(v), hasFolders(s.config.deviceType), s.config.files);
         }},
        {{"max-files", "N", "files the display takes at most (default: as many as fit)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.maxFiles = static_cast<unsigned>(number(k, v, 1000000));
         }},
        {{"tables", "N", "braille tables a Vellix display keeps at most (default 9)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.maxVellixTables = static_cast<unsigned>(number(k, v, 1000));
         }},
        {{"table-names", "NAME+NAME...",
          "braille tables in slots 1, 2, ... (an empty name leaves its slot free)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             tableNames(k, v, s.config.maintenance);
         }},
        {{"active-table", "N", "active braille table slot (0 = built-in; after table-names=)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             const auto slot = static_cast<std::uint8_t>(number(k, v, MaintenanceState::kSlots));
             // Slot 0 is the built-in table and has no entry to look up. Other slots must be
             // filled by now, which is why table-names= has to come first: after table-names=A++C,
             // slot 3 is accepted and slot 2 refused.
             if (slot != 0 && !s.config.maintenance.slot(slot)) {
                 fail(std::string(k) + ": slot " + std::to_string(slot) + " holds no table");
             }
             s.config.maintenance.activeTable = slot;
         }},
        {{"pin", "TEXT", "Bluetooth PIN (at most 40 characters; default 0000)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             // Checked before setPin is called, so that an overlong PIN ends in a message that
             // names the key.
             if (v.size() > MaintenanceState::kMaxPinLength) {
                 fail(std::string(k) + ": longer than 40 characters");
             }
             s.config.maintenance.setPin(std::string(v));
         }},
        {{"battery", "PERCENT", "battery charge (default 80)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.maintenance.battery.chargePercent =
                 static_cast<std::uint8_t>(number(k, v, 100));
         }},
        {{"charging", "yes|no", "the battery is charging"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.maintenance.battery.charging = yesNo(k, v);
         }},
        {{"file-fault", "KIND[:CODE]@N",
          "misbehave once at block N of a file transfer: nak:CODE, silence, corrupt, oversized, "
          "drop or cancel"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             // There is room for one fault only; a second file-fault= replaces the first.
             s.config.fileFault = fileFault(k, v);
         }},
        {{"silent", "yes|no", "misbehave: never answer"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.misbehaviour.silent = yesNo(k, v);
         }},
        {{"answer-after", "N", "misbehave: leave the first N requests unanswered"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.misbehaviour.unansweredAttempts =
                 static_cast<unsigned>(number(k, v, 1000000));
         }},
        {{"wrong", "HEX", "misbehave: answer these bytes instead"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.misbehaviour.replacement = hexBytes(k, v);
         }},
        {{"wrong-after", "N", "with wrong: leave the first N answers right"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.misbehaviour.replaceAfter = static_cast<unsigned>(number(k, v, 1000000));
         }},
        {{"wrong-times", "N", "with wrong: replace only N answers (default: all)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.misbehaviour.replaceTimes = static_cast<unsigned>(number(k, v, 1000000));
         }},
        {{"truncate", "N", "misbehave: send only the first N bytes of each answer"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.misbehaviour.truncateTo = number(k, v, 65535);
         }},
        {{"corrupt", "INDEX", "misbehave: flip the bits of answer byte INDEX"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.misbehaviour.corruptIndex = number(k, v, 65535);
         }},
        {{"corrupt-xor", "BYTE", "bits flipped by corrupt (default 0xFF)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             // A bit mask: 0x01 stands for the lowest bit alone, which would turn 0x54 into 0x55.
             s.config.misbehaviour.corruptXor = static_cast<std::uint8_t>(number(k, v, 255));
         }},
        {{"noise", "HEX", "misbehave: send these bytes before each answer"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.misbehaviour.noise = hexBytes(k, v);
         }},
        {{"delay", "MS", "misbehave: start each answer MS milliseconds late"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             // The limit is one hour in milliseconds, well within 32 bits. The other times in this
             // table have the same limit.
             s.config.misbehaviour.delayMs = static_cast<std::uint32_t>(number(k, v, 3600000));
         }},
        {{"only", "REQ+REQ",
          "limit the answer misbehaviour to these requests (identify, serial, ...)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.misbehaviour.onlyFor = requestList(k, v);
         }},
        {{"busy", "yes|no", "misbehave: the port is held exclusively by another program"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.misbehaviour.busyPort = yesNo(k, v);
         }},
        {{"drop-after", "N", "misbehave: drop off the line (USB) after answering N requests"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.misbehaviour.dropOffAfterRequests =
                 static_cast<unsigned>(number(k, v, 1000000));
         }},
        {{"come-back", "MS", "come back MS milliseconds after dropping off (default: never)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.misbehaviour.comeBackAfterMs =
                 static_cast<std::uint32_t>(number(k, v, 3600000));
         }},
        {{"address-bits", "N",
          "EPROM loader: address bits it confirms, 0 to 3 (2^N flash banks; default 1)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.epromAddressBits = static_cast<int>(number(k, v, 3));
         }},
        {{"restart", "MS|never", "IAP loader: time off USB after a restart (default 1500)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             // An empty restartMs means that the display stays away after a restart. That differs
             // from restart=0, which is a time of zero.
             if (v == "never") {
                 s.config.restartMs.reset();
             } else {
                 s.config.restartMs = static_cast<std::uint32_t>(number(k, v, 3600000));
             }
         }},
        {{"new-firmware", "M.m", "IAP loader: firmware version after a complete upload"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             // Starts from a default version, since only major and minor are taken from the
             // result; the mode byte is not used.
             const FirmwareVersion f = firmware(k, v, {});
             s.config.uploadedMajor = f.major;
             s.config.uploadedMinor = f.minor;
         }},
        {{"processor-progress", "P+P+...",
          "secondary processors: the progress reports (percentages; default 10+40+90)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             // The list replaces the default as a whole, and processor-progress= with nothing
             // after it gives an empty list.
             s.config.processorUpdate.progress = percentList(k, v);
         }},
        {{"processor-interval", "MS", "secondary processors: time between reports (default 500)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.processorUpdate.reportIntervalMs =
                 static_cast<std::uint32_t>(number(k, v, 3600000));
         }},
        {{"processor-result", "CODE",
          "secondary processors: final result code instead of the file's (0 done, 1 empty, "
          "2 missing, 3 no loader, other: failed)"},
         [](DisplayOption& s, std::string_view k, std::string_view v) {
             s.config.processorUpdate.resultCode = static_cast<std::uint8_t>(number(k, v, 255));
         }},
    };
    return rows;
}

}  // namespace

// The names that only= accepts, in the order its error message lists them. A request kind added to
// RequestKind.h cannot be chosen with only= until it is listed here too. The vector holds views,
// so the constants must live as long as the program.
const std::vector<std::string_view>& requestNames() {
    static const std::vector<std::string_view> names = {
        request::kIdentify, request::kProtocolVersion, request::kInfoMode, request::kInfoQuery,
        request::kSerialNumber, request::kSetSerialNumber, request::kFirmwareVersion,
        request::kBluetooth, request::kServiceInfoWrite, request::kServiceInfoRead,
        request::kVellixSerialNumber,
        // Monitor mode.
        request::kMonitorStart, request::kMonitorSwitch, request::kRdx, request::kMonitorSync,
        request::kMonitorContent, request::kMonitorEvent,
        // Firmware loaders.
        request::kEpromSwitch, request::kLoaderAttention, request::kLoaderInfo,
        request::kAddressBit, request::kEpromErase, request::kBeginUpload, request::kEpromRecord,
        request::kFlashSwitch, request::kIapRestart, request::kIapLock, request::kIapErase,
        request::kIapBegin, request::kIapRecord, request::kIapEnd, request::kIapAbort,
        request::kProcessorStart, request::kProcessorReport,
        // The file protocols.
        request::kFileCommand, request::kFileFrame, request::kFileBlock, request::kDiskSpace,
        request::kSpeedSwitch, request::kVellixAck,
        // Maintenance.
        request::kUsedTables, request::kActivateTable, request::kTableNames, request::kMassStorage,
        request::kSetPin, request::kGetPin, request::kBattery, request::kBatteryTest,
        request::kSetClock, request::kGetClock, request::kFlashDelete};
    return names;
}

// Copies the documentation out of keyRows once, in table order and without the setters, because
// KeyRow is local to this source file.
const std::vector<DisplayOptionKey>& displayOptionKeys() {
    static const std::vector<DisplayOptionKey> keys = [] {
        std::vector<DisplayOptionKey> k;
        for (const KeyRow& r : keyRows()) {
            k.push_back(r.doc);
        }
        return k;
    }();
    return keys;
}

std::uint8_t parseModel(std::string_view text) {
    // The first character decides between code and name. "84x" is therefore refused as a bad
    // number and not tried as a name, and a name that starts with a digit could not be given here.
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        return static_cast<std::uint8_t>(number("model", text, 255));
    }
    const std::vector<std::uint8_t> codes = ModelTable::codesNamed(text);
    if (codes.empty()) {
        fail("model: unknown model " + quoted(text));
    }
    // Models can share a name. Choosing one of them would be a guess, so the message lists the
    // codes to pick from.
    if (codes.size() > 1) {
        std::string list;
        for (std::uint8_t c : codes) {
            list += (list.empty() ? "" : ", ") + std::to_string(c);
        }
        fail("model: " + quoted(text) + " names several codes (" + list + "); give the code");
    }
    return codes.front();
}

DisplayOption parseDisplayOption(std::string_view text) {
    // The views point into text, which must stay valid until the function returns. The setters
    // copy what they keep, so the finished option does not depend on it.
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    // Optional, so that an absent model= can be told from an empty one: the first fails below, the
    // second reaches parseModel as an empty name.
    std::optional<std::string_view> model;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        start = comma + 1;
        // Doubled commas and one at the end do no harm. A value cannot contain a comma, though: it
        // would end there, and the rest would be read as the next item.
        if (item.empty()) {
            continue;
        }
        // Only the first equals sign separates, so name=a=b gives the value "a=b".
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            fail("display: " + quoted(item) + " is not key=value");
        }
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = item.substr(eq + 1);
        // With several model= items the last one counts.
        if (key == "model") {
            model = value;
        }
        pairs.emplace_back(key, value);
    }
    if (!model) {
        fail("display: " + quoted(text) + " has no model=");
    }
    DisplayOption option;
    // Has to come before the setters, because assigning the configuration later would wipe out
    // whatever they had changed in it.
    option.config = DisplayConfig::forModel(parseModel(*model));
    // A repeated key runs its setter again, so for a plain value the last one wins. The model pair
    // is in this list too; its row sets nothing but must exist, or model= would be refused as an
    // unknown key.
    for (const auto& [key, value] : pairs) {
        const KeyRow* row = nullptr;
        for (const KeyRow& r : keyRows()) {
            // The search goes on after a match, so keys must be unique in the table: of two rows
            // with the same key, the later one would be used.
            if (r.doc.key == key) {
                row = &r;
            }
        }
        if (row == nullptr) {
            fail("display: unknown key " + quoted(key));
        }
        row->set(option, key, value);
    }
    return option;
}

}  // namespace kxsim
