/*
 * Ends a call to an unsupported service with one exception type and a fixed text after the
 * caller's prefix.
 */
#include "devicelib/core/error/ServiceNotSupported.h"

#include "devicelib/core/error/ProtocolException.h"

namespace ZoDor {

void throwServiceNotSupported(std::wstring_view prefix) {
    raise<WrongProtocolVersionException>({prefix, kServiceNotSupportedText});
}

}  // namespace ZoDor
