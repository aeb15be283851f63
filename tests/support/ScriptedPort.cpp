/*
 * An in-memory serial port for tests, with a factory that hands such ports out. Writes are logged
 * and given to a responder, whose answer joins the input that reads take from. The port's own
 * mutex guards its input and settings, while a separate mutex guards the shared Record of written
 * bytes, clears and closes. The factory gives the same Record to each port it opens, so those
 * totals run across ports and can still be read after a port is destroyed.
 */
#include "tests/support/ScriptedPort.h"

#include <algorithm>

#include "devicelib/core/error/PortException.h"

namespace kxtest {

// Marks one thread inside the port for the duration of an operation.
class ScriptedPort::Use {
public:
    explicit Use(ScriptedPort& port) : port_(port) {
        // fetch_add returns the count before the increment, so anything but 0 means that another
        // operation is still running. The overlap is only counted, not stopped. A hook that uses
        // the port from inside a read counts as well.
        if (port_.inside_.fetch_add(1) != 0) {
            port_.record_->concurrentUses.fetch_add(1);
        }
    }
    ~Use() { port_.inside_.fetch_sub(1); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    ScriptedPort& port_;
};

ScriptedPort::ScriptedPort(Semantics semantics, std::shared_ptr<Record> record)
    : semantics_(semantics), record_(std::move(record)) {}

ScriptedPort::~ScriptedPort() {
    std::lock_guard<std::mutex> lock(record_->mutex);
    ++record_->closed;
}

void ScriptedPort::queue(std::span<const std::uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void ScriptedPort::queue(std::initializer_list<std::uint8_t> bytes) {
    queue(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

// A later chunk stays out of pending() until a read finds the input empty and moves it over.
void ScriptedPort::queueLater(std::vector<std::uint8_t> chunk) {
    std::lock_guard<std::mutex> lock(mutex_);
    later_.push_back(std::move(chunk));
}

void ScriptedPort::setExhaustedHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    exhausted_ = std::move(hook);
}

void ScriptedPort::setResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
}

void ScriptedPort::setMaxChunk(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // At least 1, since a limit of 0 would make every read come back empty.
    maxChunk_ = std::max<std::size_t>(bytes, 1);
}

void ScriptedPort::setFailClearBuffers(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    failClearBuffers_ = fail;
}

std::vector<std::uint8_t> ScriptedPort::written() const {
    std::lock_guard<std::mutex> lock(record_->mutex);
    return record_->written;
}

int ScriptedPort::clears() const {
    std::lock_guard<std::mutex> lock(record_->mutex);
    return record_->clears;
}

std::size_t ScriptedPort::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return input_.size();
}

void ScriptedPort::writeBuffer(const std::uint8_t* data, std::uint32_t length) {
    Use use(*this);
    std::span<const std::uint8_t> bytes(data, length);
    {
        // Logged before the responder runs and under a lock that is released first, so a responder
        // may call written() and find these bytes there.
        std::lock_guard<std::mutex> lock(record_->mutex);
        record_->written.insert(record_->written.end(), bytes.begin(), bytes.end());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (responder_) {
        // Runs with mutex_ held: a responder must return its bytes rather than call queue(), which
        // would deadlock.
        std::vector<std::uint8_t> answer = responder_(bytes);
        input_.insert(input_.end(), answer.begin(), answer.end());
    }
}

std::uint32_t ScriptedPort::readBuffer(std::uint8_t* data, std::uint32_t length) {
    Use use(*this);
    std::unique_lock<std::mutex> lock(mutex_);
    // Only an empty input brings in more, and only one chunk per read. With later chunks of 2 and
    // 1 bytes, a read of 10 returns 2 and the next returns 1, if the chunk limit allows.
    if (input_.empty() && length > 0) {
        if (!later_.empty()) {
            input_.insert(input_.end(), later_.front().begin(), later_.front().end());
            later_.pop_front();
        } else if (exhausted_) {
            // The hook is copied and run unlocked, so it may queue input or replace itself.
            std::function<void()> hook = exhausted_;
            lock.unlock();
            hook();
            lock.lock();
        }
    }
    // Worked out after the hook, so that bytes it queued are delivered by this same read. With a
    // length of 10, 6 bytes waiting and a limit of 4, it returns 4 and keeps 2.
    std::size_t count = std::min<std::size_t>({length, input_.size(), maxChunk_});
    std::copy_n(input_.begin(), count, data);
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
    // Com semantics report an empty read as an exception, the others as a count of 0. A read of
    // length 0 does not raise.
    if (count == 0 && length > 0 && semantics_ == Semantics::Com) {
        ZoDor::raise<ZoDor::CannotReadFromPortException>(
            {L"ScriptedPort::readBuffer -- ", L"Nothing arrived."});
    }
    return static_cast<std::uint32_t>(count);
}

std::uint8_t ScriptedPort::readByte() {
    std::uint8_t byte = 0;
    if (readBuffer(&byte, 1) == 0) {
        return 0;
    }
    return byte;
}

void ScriptedPort::writeByte(std::uint8_t value) { writeBuffer(&value, 1); }

void ScriptedPort::clearBuffers() {
    Use use(*this);
    {
        // Counted before the failure check, so a clear that is set to fail still shows in
        // clears().
        std::lock_guard<std::mutex> lock(record_->mutex);
        ++record_->clears;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (failClearBuffers_) {
        ZoDor::raise<ZoDor::CannotWriteToPortException>(
            {L"ScriptedPort::clearBuffers -- ", L"Line is gone."});
    }
    // Drops only input that has already arrived; chunks from queueLater() remain.
    input_.clear();
}

void ScriptedPort::setBaudRate(std::uint32_t rate) {
    Use use(*this);
    std::lock_guard<std::mutex> lock(mutex_);
    baudRate_ = rate;
}

std::uint32_t ScriptedPort::getBaudRate() {
    std::lock_guard<std::mutex> lock(mutex_);
    return baudRate_;
}

bool ScriptedPort::canSwitchBaudRate() { return semantics_ == Semantics::Com; }

ZoDor::PortType ScriptedPort::getPortType() {
    return semantics_ == Semantics::Com ? ZoDor::PortType::StandardSerial : ZoDor::PortType::UsbHid;
}

ScriptedPortFactory::ScriptedPortFactory(ScriptedPort::Semantics semantics)
    : semantics_(semantics) {}

std::unique_ptr<ZoDor::SerialPort> ScriptedPortFactory::openComPort(int comNumber) {
    return open(L"COM" + std::to_wstring(comNumber));
}

std::unique_ptr<ZoDor::SerialPort> ScriptedPortFactory::openHidPort(std::wstring_view path) {
    return open(std::wstring(path));
}

std::unique_ptr<ZoDor::SerialPort> ScriptedPortFactory::open(std::wstring name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts down per attempt: after failOpens(2) two opens raise and the third succeeds. Failed
    // attempts appear neither in opened() nor in openedNames().
    if (failOpens_ > 0) {
        --failOpens_;
        ZoDor::raise<ZoDor::UnableToOpenPortException>(
            {L"ScriptedPortFactory::open -- ", L"Port is busy: ", name});
    }
    auto port = std::make_unique<ScriptedPort>(semantics_, record_);
    // The settings are copied at open time, so changing them on the factory affects only ports
    // opened later.
    port->setResponder(responder_);
    port->setFailClearBuffers(failClearBuffers_);
    ++opened_;
    openedNames_.push_back(std::move(name));
    return port;
}

void ScriptedPortFactory::failOpens(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    failOpens_ = count;
}

void ScriptedPortFactory::setResponder(ScriptedPort::Responder responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
}

void ScriptedPortFactory::setFailClearBuffers(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    failClearBuffers_ = fail;
}

int ScriptedPortFactory::opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

int ScriptedPortFactory::closed() const {
    // Rises when a port is destroyed, as the port has no separate close call here.
    std::lock_guard<std::mutex> lock(record_->mutex);
    return record_->closed;
}

int ScriptedPortFactory::clears() const {
    std::lock_guard<std::mutex> lock(record_->mutex);
    return record_->clears;
}

// An atomic counter, so it is read without the record's mutex.
int ScriptedPortFactory::concurrentUses() const { return record_->concurrentUses.load(); }

std::vector<std::uint8_t> ScriptedPortFactory::written() const {
    std::lock_guard<std::mutex> lock(record_->mutex);
    return record_->written;
}

std::vector<std::wstring> ScriptedPortFactory::openedNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return openedNames_;
}

}  // namespace kxtest
