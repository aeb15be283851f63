/*
 * Fills in the model-specific parts of a packet-based serial-number strategy: its copy, its name
 * and its default number.
 */
#include "devicelib/core/QdxSerialNumberRequestStrategy.h"

namespace ZoDor {

std::unique_ptr<SerialNumberRequestStrategy> QdxSerialNumberRequestStrategy::clone() const {
    return std::make_unique<QdxSerialNumberRequestStrategy>(*this);
}

std::wstring_view QdxSerialNumberRequestStrategy::className() const {
    return L"QdxSerialNumberRequestStrategy";
}

std::wstring_view QdxSerialNumberRequestStrategy::defaultSerialNumber() const {
    // Eight characters, the length SerialNumberText::matchesDefault compares; a text of another
    // length could never match there.
    return L"A0-13000";
}

}  // namespace ZoDor
