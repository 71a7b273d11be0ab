// Result<T>: a command's value or its failure text.
//
// Commands never throw across the command boundary. A failure is a message
// text that rejects the page's call (a Japanese message, or for file errors
// "path: system text (os error N)"). The router stops any exception that
// still escapes and turns it into a failure.
#pragma once
#include <string>
#include <utility>
#include <variant>

#include "core/json.h"

namespace zvx {

/// The failure half of a Result: the text the page receives.
struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Failure f) : v_(std::move(f)) {}    // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  Failure failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

/// A result with no value: success, or a failure text.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace zvx
