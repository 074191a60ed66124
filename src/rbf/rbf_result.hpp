// The outcome of an operation on a disk image: a value, or one line that
// says what went wrong. Nothing in src/rbf throws; every fallible call
// returns one of these, and a damaged image is an error like any other.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace mk::rbf {

struct failure {
    std::string message;
};

// An empty value, for operations that only succeed or fail.
struct done {};

template <class T> class [[nodiscard]] result {
  public:
    result(T value) : value_(std::move(value)) {}
    result(failure f) : error_(f.message.empty() ? std::string("failed") : std::move(f.message)) {}

    bool ok() const { return value_.has_value(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const std::string& error() const { return error_; }
    failure as_failure() const { return failure{error_}; }

  private:
    std::optional<T> value_;
    std::string error_;
};

using status = result<done>;
inline status success() {
    return done{};
}

} // namespace mk::rbf
