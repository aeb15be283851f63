#pragma once

#include <optional>
#include <string>

namespace kxtest {

// Sets (or, with nullopt, removes) an environment variable while the object lives and restores
// the previous state afterwards. Create it before any thread of the test starts: the
// environment is not thread-safe.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace kxtest
