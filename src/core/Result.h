#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quillmere {

// The outcome of an operation that can fail in an expected way: a value, or
// one human-readable message. Failures are values, not exceptions, so they
// can cross the bridge and GLib callbacks untouched.
//
// `Result<void>` (spelled `Status` below) carries no value; `success()` takes
// no argument.
template <class T> class Result {
public:
    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(std::string message) { return Result(Failure { std::move(message) }); }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Calling value() on a failure is a programming error (std::bad_optional_access).
    T& value() & { return m_value.value(); }
    const T& value() const& { return m_value.value(); }
    T&& value() && { return std::move(m_value).value(); }

    // Empty on success.
    const std::string& error() const { return m_error; }

private:
    struct Failure {
        std::string message;
    };

    explicit Result(T value)
        : m_value(std::move(value))
    {
    }
    explicit Result(Failure failure)
        : m_error(std::move(failure.message))
    {
    }

    std::optional<T> m_value;
    std::string m_error;
};

template <> class Result<void> {
public:
    static Result success() { return Result(true, {}); }
    static Result failure(std::string message) { return Result(false, std::move(message)); }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }

    // Empty on success.
    const std::string& error() const { return m_error; }

private:
    Result(bool ok, std::string error)
        : m_ok(ok)
        , m_error(std::move(error))
    {
    }

    bool m_ok;
    std::string m_error;
};

using Status = Result<void>;

}
