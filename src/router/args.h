// Decoded command arguments.
//
// The router checks every argument against its kind before a command runs
// (see command_table.cpp), so the getters here only convert: a command body
// never sees a value of the wrong kind. Optional getters answer std::nullopt
// for a missing key and for JSON null alike.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace zvx {

class Args {
 public:
  explicit Args(const Json& body) : body_(body) {}

  std::string text(const char* key) const { return body_.at(key).get<std::string>(); }
  bool flag(const char* key) const { return body_.at(key).get<bool>(); }
  std::int64_t int64(const char* key) const { return body_.at(key).get<std::int64_t>(); }
  std::uint64_t count(const char* key) const { return body_.at(key).get<std::uint64_t>(); }
  std::int32_t int32(const char* key) const { return static_cast<std::int32_t>(int64(key)); }
  std::uint32_t uint32(const char* key) const { return static_cast<std::uint32_t>(count(key)); }
  std::uint8_t byte(const char* key) const { return static_cast<std::uint8_t>(count(key)); }
  double number(const char* key) const { return body_.at(key).get<double>(); }
  const Json& json(const char* key) const;
  std::vector<std::string> text_list(const char* key) const {
    return body_.at(key).get<std::vector<std::string>>();
  }
  std::vector<std::uint8_t> byte_list(const char* key) const;

  bool has(const char* key) const {
    auto it = body_.find(key);
    return it != body_.end() && !it->is_null();
  }
  std::optional<std::string> opt_text(const char* key) const {
    return has(key) ? std::optional(text(key)) : std::nullopt;
  }
  std::optional<bool> opt_flag(const char* key) const {
    return has(key) ? std::optional(flag(key)) : std::nullopt;
  }
  std::optional<std::int32_t> opt_int32(const char* key) const {
    return has(key) ? std::optional(int32(key)) : std::nullopt;
  }
  std::optional<std::uint32_t> opt_uint32(const char* key) const {
    return has(key) ? std::optional(uint32(key)) : std::nullopt;
  }
  std::optional<std::uint64_t> opt_count(const char* key) const {
    return has(key) ? std::optional(count(key)) : std::nullopt;
  }
  std::optional<std::vector<std::string>> opt_text_list(const char* key) const {
    return has(key) ? std::optional(text_list(key)) : std::nullopt;
  }

  const Json& body() const { return body_; }

 private:
  const Json& body_;
};

}  // namespace zvx
