#include "devicelib/core/PortTransaction.h"

#include <exception>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/ProtocolException.h"

namespace ZoDor {

PortTransaction::PortTransaction(KestrixDevice& device, std::wstring_view prefix)
    : device_(device), prefix_(prefix), uncaughtAtStart_(std::uncaught_exceptions()) {
    if (device_.transactionDepth_ == 0) {
        // False means a transfer is taking the port over from the monitor thread: the port
        // is not ours to use or to close.
        if (!device_.acquirePort(prefix_, false)) {
            raise<MethodCollisionException>({prefix_, KestrixDevice::kPortBlockedText});
        }
        try {
            device_.transactionPort(prefix_).clearBuffers();
        } catch (...) {
            device_.abortTransaction();
            throw;
        }
    }
    ++device_.transactionDepth_;
}

PortTransaction::~PortTransaction() {
    if (std::uncaught_exceptions() > uncaughtAtStart_) {
        // The innermost failing transaction releases the port; the enclosing ones find
        // depth 0 and leave it alone.
        if (device_.transactionDepth_ != 0) {
            device_.abortTransaction();
        }
        return;
    }
    if (device_.transactionDepth_ != 0 && --device_.transactionDepth_ == 0) {
        device_.releasePort(false);
    }
}

SerialPort& PortTransaction::port() const { return device_.transactionPort(prefix_); }

}  // namespace ZoDor
