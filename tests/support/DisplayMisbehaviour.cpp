/*
 * Builds misbehaviours that hold for one request: onlyFor gets that request as its single entry,
 * next to either the replacement bytes or silence.
 */
#include "tests/support/DisplayMisbehaviour.h"

#include <string>
#include <utility>

namespace kxtest {

kxsim::Misbehaviour answerInstead(std::string_view request, std::vector<std::uint8_t> bytes) {
    kxsim::Misbehaviour m;
    m.replacement = std::move(bytes);
    m.onlyFor = {std::string(request)};
    return m;
}

kxsim::Misbehaviour silentFor(std::string_view request) {
    kxsim::Misbehaviour m;
    m.silent = true;
    m.onlyFor = {std::string(request)};
    return m;
}

}  // namespace kxtest
