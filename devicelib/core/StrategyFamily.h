#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "devicelib/core/StrategyContext.h"
#include "devicelib/core/StrategyInterface.h"

namespace ZoDor {

class KestrixDevice;
class SerialPort;

// Marks a family that the selection rules name and choose, but whose class is not part of the
// library yet: until it is, the family yields the null strategy of its interface.
struct NotBuiltYet {};
inline constexpr NotBuiltYet notBuiltYet{};

// One protocol family of strategy interface `Interface`: the class name that listings show and
// the creator that makes its strategy. Families exist only as compile-time constants: a family
// without a name or without a creator does not compile, and a creator of another interface's
// class does not convert. Immutable; safe from any thread.
template <class Interface>
class StrategyFamily {
public:
    using Creator = std::unique_ptr<Interface> (*)(const StrategyContext&);

    consteval StrategyFamily(std::wstring_view name, Creator creator)
        : name_(name), creator_(creator), built_(true) {
        // The creator is not compared with null here: GCC cannot evaluate that for a function
        // template under -fsanitize=null. A null creator is refused by the overload below.
        if (name.empty()) {
            throw std::logic_error("a strategy family needs a name");
        }
    }
    StrategyFamily(std::wstring_view name, std::nullptr_t) = delete;
    consteval StrategyFamily(std::wstring_view name, NotBuiltYet)
        : StrategyFamily(name, &createNull) {
        built_ = false;
    }

    std::wstring_view name() const { return name_; }
    // False while the family yields the interface's null strategy in place of its own class.
    bool isBuilt() const { return built_; }
    // A new strategy, owned by the caller. A strategy that asks the device at once (one with
    // requestFromDevice) has asked context.port when there is one; its query failures pass.
    std::unique_ptr<Interface> create(const StrategyContext& context) const {
        return creator_(context);
    }

private:
    static std::unique_ptr<Interface> createNull(const StrategyContext&) {
        return std::make_unique<typename StrategyTraits<Interface>::NullStrategy>();
    }

    std::wstring_view name_;
    Creator creator_;
    bool built_;
};

// The creators, one per kind of constructor. Each finishes the strategy with readyStrategy.

// A strategy that talks to the device at creation (one with requestFromDevice) asks the port
// of `context` at once, when there is one.
template <class Strategy>
std::unique_ptr<InterfaceOf<Strategy>> readyStrategy(std::unique_ptr<Strategy> strategy,
                                                     const StrategyContext& context) {
    if constexpr (requires(Strategy & s, SerialPort & port) { s.requestFromDevice(port); }) {
        if (context.port != nullptr) {
            strategy->requestFromDevice(*context.port);
        }
    }
    return strategy;
}

// Strategy().
template <class Strategy>
std::unique_ptr<InterfaceOf<Strategy>> makeStrategy(const StrategyContext& context) {
    return readyStrategy(std::make_unique<Strategy>(), context);
}

// Strategy(device-type code).
template <class Strategy>
std::unique_ptr<InterfaceOf<Strategy>> makeForDeviceType(const StrategyContext& context) {
    return readyStrategy(std::make_unique<Strategy>(context.deviceType), context);
}

// Strategy(device-type code, no-protocol-version flag).
template <class Strategy>
std::unique_ptr<InterfaceOf<Strategy>> makeForDeviceTypeAndFlag(const StrategyContext& context) {
    return readyStrategy(std::make_unique<Strategy>(context.deviceType, context.noProtocolVersion),
                         context);
}

// Strategy(owning device): the strategy keeps the device (not owned). Without a device there
// is nothing for it to work on, and the interface's null strategy stands in.
template <class Strategy>
std::unique_ptr<InterfaceOf<Strategy>> makeForDevice(const StrategyContext& context) {
    if (context.device == nullptr) {
        return std::make_unique<typename StrategyTraits<InterfaceOf<Strategy>>::NullStrategy>();
    }
    return readyStrategy(std::make_unique<Strategy>(*context.device), context);
}

}  // namespace ZoDor
