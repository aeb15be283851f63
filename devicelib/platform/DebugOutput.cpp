#include "devicelib/platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "devicelib/platform/Text.h"

namespace ZoDor {

bool debugOutputEnabled() {
    const char* value = std::getenv("KESTRIX_DEBUG");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

void debugOutput(std::wstring_view line) {
    if (!debugOutputEnabled()) {
        return;
    }
    static std::mutex stderrMutex;
    std::string text = toUtf8(line);
    if (text.empty() || text.back() != '\n') {
        text.push_back('\n');
    }
    std::lock_guard<std::mutex> lock(stderrMutex);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace ZoDor
