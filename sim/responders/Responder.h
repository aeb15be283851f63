#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/responders/DisplayContext.h"

namespace kxsim {

// One protocol family of a display: reads the bytes the PC sends, one at a time, and answers
// complete requests through the context.
//
// The display offers every byte first to the responder that is in the middle of an exchange,
// if any, else to each responder in turn. A responder takes a byte that starts or continues
// one of its exchanges. When a byte does not fit the exchange in progress, the responder
// drops that exchange, returns to idle and refuses the byte, which the display then offers
// afresh; a byte no responder takes is ignored, as a display ignores line noise.
//
// Responders are used under their display's lock, by one thread at a time.
class Responder {
public:
    virtual ~Responder() = default;

    virtual std::string_view name() const = 0;

    // True when the byte was taken. After a refusal the responder is idle.
    virtual bool offer(std::uint8_t byte, DisplayContext& context) = 0;

    // Whether an exchange has begun and not ended.
    virtual bool inExchange() const = 0;

    // Drops an exchange in progress (the display lost power or the line).
    virtual void reset() = 0;

    // A gap between two bytes of one exchange after which the display gives the exchange up
    // (the PC sends such exchanges in one go; a gap means it stopped half-way). None: the
    // exchange waits for its next byte however long it takes.
    virtual std::optional<std::uint32_t> interByteTimeoutMs() const { return std::nullopt; }

protected:
    Responder() = default;
    Responder(const Responder&) = default;
    Responder& operator=(const Responder&) = default;
};

}  // namespace kxsim
