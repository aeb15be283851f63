#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "devicelib/core/error/KxException.h"
#include "devicelib/platform/Text.h"

namespace kxtest {

// The message of the exception E that `call` throws. A test failure when it throws nothing or
// another KxException (whose message the failure shows); the result is then empty.
template <class E, class Call>
std::wstring messageOf(Call&& call) {
    static_assert(std::is_base_of_v<ZoDor::KxException, E>, "E is a library exception");
    try {
        call();
    } catch (const ZoDor::KxException& e) {
        if (dynamic_cast<const E*>(&e) != nullptr) {
            return e.getMessage();
        }
        ADD_FAILURE() << "another exception: " << ZoDor::toUtf8(e.getMessage());
        return {};
    }
    ADD_FAILURE() << "no exception";
    return {};
}

}  // namespace kxtest
