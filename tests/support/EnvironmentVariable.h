#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kwikup::testing {

// Sets (or, given nothing, removes) an environment variable for as long as it lives, then
// puts back what was there.
class EnvironmentVariable {
public:
    EnvironmentVariable(std::string variable, const std::optional<std::string>& value) : name(std::move(variable)) {
        if (const char* old = std::getenv(name.c_str())) previous = old;
        set(value);
    }
    ~EnvironmentVariable() { set(previous); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

    std::string name;
    std::optional<std::string> previous;
};

}  // namespace kwikup::testing
