#include "devicelib/core/PortTransaction.h"

#include <exception>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/ProtocolException.h"

namespace ZoDor {

PortTransaction::PortTransaction(KestrixDevice& device, std::wstring_view prefix)
    : device_(device), prefix_(prefix), uncaughtAtStart_(std::uncaught_exceptions()) {
    if (device_.enterNestedTransaction()) {
        return;
    }
    // False means the port is not this thread's to use or to close: a transfer is taking it
    // over from the monitor thread, or another thread's transfer holds it.
    if (!device_.acquirePort(prefix_, false)) {
        raise<MethodCollisionException>({prefix_, KestrixDevice::kPortBlockedText});
    }
    device_.setOutermostTransactionDepth();
    try {
        device_.transactionPort(prefix_).clearBuffers();
    } catch (...) {
        device_.abortTransaction();
        throw;
    }
}

PortTransaction::~PortTransaction() {
    if (std::uncaught_exceptions() > uncaughtAtStart_) {
        // The innermost failing transaction releases the port; the enclosing ones find
        // depth 0 and leave it alone.
        if (device_.getTransactionDepth() != 0) {
            device_.abortTransaction();
        }
        return;
    }
    if (device_.leaveTransaction()) {
        device_.releasePort(false);
    }
}

SerialPort& PortTransaction::port() const { return device_.transactionPort(prefix_); }

}  // namespace ZoDor
