/*
 * Translates between wide text and single-byte text through two tables that a CodePage fills once,
 * when it is built. Iconv wraps the conversion handles needed for that; encode and decode then
 * only look up. One page is in force for the process, held in pageSlot under pageMutex and made on
 * first use. toAnsi and fromAnsi fetch it anew on each call, so they follow a change made by
 * setAnsiCodePage.
 */
#include "devicelib/platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>

#include "devicelib/platform/Settings.h"

namespace ZoDor {
namespace {

constexpr const char* kDefaultCodePage = "WINDOWS-1252";

// Windows-1252 0x80-0x9F; the rest equals ISO-8859-1. Used only when iconv lacks the table.
constexpr std::array<wchar_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    // A copy would close the same handle twice.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as (iconv_t)-1.
    bool ok() const {
        return cd_ != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    }

    // Converts `in` completely or returns false.
    bool convert(const void* in, std::size_t inBytes, void* out, std::size_t outBytes,
                 std::size_t& produced) {
        // Puts the handle back into its initial state, so a failed conversion cannot affect the
        // next one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // iconv takes a non-const pointer for its input but does not write through it.
        char* src = static_cast<char*>(const_cast<void*>(in));
        char* dst = static_cast<char*>(out);
        std::size_t srcLeft = inBytes;
        std::size_t dstLeft = outBytes;
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) ||
            srcLeft != 0) {
            return false;
        }
        produced = outBytes - dstLeft;
        return true;
    }

private:
    iconv_t cd_;
};

bool isDefaultName(const std::string& name) {
    return name == kDefaultCodePage || name == "CP1252" || name == "WINDOWS1252";
}

std::mutex& pageMutex() {
    static std::mutex m;
    return m;
}

// Hold pageMutex while using the returned reference.
std::shared_ptr<const CodePage>& pageSlot() {
    static std::shared_ptr<const CodePage> page;
    return page;
}

}  // namespace

CodePage::CodePage(const std::string& name) : name_(name) {
    Iconv decoder("WCHAR_T", name.c_str());
    Iconv encoder(name.c_str(), "WCHAR_T");
    if (!decoder.ok() || !encoder.ok()) {
        if (!isDefaultName(name)) {
            throw std::invalid_argument("unknown code page: " + name);
        }
        for (int b = 0; b < 256; ++b) {
            // 0x80 becomes U+20AC from the table, while 0xE9 stays U+00E9.
            toWide_[b] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<wchar_t>(b);
        }
    } else {
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            wchar_t wide[4] = {};
            std::size_t produced = 0;
            if (decoder.convert(&byte, 1, wide, sizeof wide, produced) &&
                produced == sizeof(wchar_t)) {
                toWide_[b] = wide[0];
            } else if (b == 0 || produced > sizeof(wchar_t)) {
                // Byte 0 has to decode by itself. In UTF-16, for instance, one byte is only half a
                // unit and the name is refused here.
                throw std::invalid_argument("not a single-byte code page: " + name);
            } else {
                toWide_[b] = static_cast<wchar_t>(b);
            }
        }
    }
    // Counts down so that, when two bytes decode to the same character, the entry of the lower
    // byte is written last and stays.
    for (int b = 255; b >= 0; --b) {
        const wchar_t wc = toWide_[b];
        unsigned char back = static_cast<unsigned char>(b);
        std::size_t produced = 0;
        if (encoder.ok()) {
            unsigned char out[4] = {};
            if (encoder.convert(&wc, sizeof wc, out, sizeof out, produced) && produced == 1) {
                // The byte iconv chooses takes precedence. If it has none, the byte that decoded
                // to this character is used, so undefined bytes survive a round trip.
                back = out[0];
            }
        }
        toByte_[wc] = back;
    }
}

std::string CodePage::encode(std::wstring_view text) const {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const auto it = toByte_.find(wc);
        out.push_back(it != toByte_.end() ? static_cast<char>(it->second) : kReplacementByte);
    }
    return out;
}

std::wstring CodePage::decode(std::string_view bytes) const {
    std::wstring out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // The cast matters where char is signed: 0xE9 would otherwise be the index -23.
        out.push_back(toWide_[static_cast<unsigned char>(c)]);
    }
    return out;
}

std::shared_ptr<const CodePage> ansiCodePage() {
    // Held while the page is built, so threads that arrive together build it once. The setting is
    // not read again after that, nor at all if setAnsiCodePage came first.
    std::lock_guard<std::mutex> lock(pageMutex());
    auto& page = pageSlot();
    if (!page) {
        if (const auto configured = setting("codepage")) {
            try {
                page = std::make_shared<const CodePage>(*configured);
            } catch (const std::invalid_argument&) {
                page.reset();
            }
        }
        if (!page) {
            page = std::make_shared<const CodePage>(kDefaultCodePage);
        }
    }
    // The caller's shared pointer keeps this page alive even if another one replaces it meanwhile.
    return page;
}

void setAnsiCodePage(const std::string& name) {
    // Built before the lock is taken: an unknown name throws with the present page still in force,
    // and other threads need not wait for the tables.
    auto page = std::make_shared<const CodePage>(name);
    std::lock_guard<std::mutex> lock(pageMutex());
    pageSlot() = std::move(page);
}

std::string toAnsi(std::wstring_view text) { return ansiCodePage()->encode(text); }

std::wstring fromAnsi(std::string_view bytes) { return ansiCodePage()->decode(bytes); }

}  // namespace ZoDor
