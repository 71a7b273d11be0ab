// JSON value used across the native side.
//
// nlohmann::json keeps object keys in a std::map, so every object the native
// side writes has its keys in ascending code-point order at every level, which
// is what stored files and replies promise.
#pragma once
#include <nlohmann/json.hpp>

namespace zvx {
using Json = nlohmann::json;
}
