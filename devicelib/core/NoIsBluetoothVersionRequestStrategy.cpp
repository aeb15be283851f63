/*
 * Refuses the Bluetooth variant query by throwing, so false from isBluetoothVersion never has to
 * stand for "cannot be asked" here.
 */
#include "devicelib/core/NoIsBluetoothVersionRequestStrategy.h"

namespace ZoDor {

bool NoIsBluetoothVersionRequestStrategy::isBluetoothVersion() const {
    serviceNotSupported(L"NoIsBluetoothVersionRequestStrategy::isBluetoothVersion -- ");
}

bool NoIsBluetoothVersionRequestStrategy::isServiceSupported(int) const { return false; }

std::unique_ptr<IsBluetoothVersionRequestStrategy> NoIsBluetoothVersionRequestStrategy::clone()
    const {
    return std::make_unique<NoIsBluetoothVersionRequestStrategy>();
}

}  // namespace ZoDor
