#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tuner {

// What an instrument or service operation gives back: a value or an error text,
// exactly one of the two set. Operations never throw; failures arrive here.
template <class T>
struct Result {
    std::optional<T> value;
    std::optional<std::string> error;

    static Result ok(T v) { return Result{std::move(v), std::nullopt}; }
    static Result fail(std::string text) { return Result{std::nullopt, std::move(text)}; }
    explicit operator bool() const { return value.has_value(); }
};

}  // namespace tuner
