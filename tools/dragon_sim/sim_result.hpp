// The outcome of one operation of the virtual Dragon: a value, or a one-line
// error that says what went wrong. Nothing in the simulator throws across a
// module boundary; every fallible call returns one of these.
#pragma once

#include <string>
#include <utility>

namespace mk::sim {

// An empty value, for operations that only succeed or fail.
struct done {};

template <typename T> struct result {
    T value{};
    std::string error; // empty when the operation succeeded

    bool ok() const { return error.empty(); }

    static result success(T v) {
        result r;
        r.value = std::move(v);
        return r;
    }
    static result failure(std::string message) {
        result r;
        r.error = message.empty() ? std::string("failed") : std::move(message);
        return r;
    }
};

// Carries an error from one result type into another.
template <typename T, typename U> result<T> pass_error(const result<U>& r) {
    return result<T>::failure(r.error);
}

} // namespace mk::sim
