#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace rt {

using Json = nlohmann::json;

// Parses without exceptions; nothing for text that is not JSON.
std::optional<Json> parseJson(std::string_view text);

// Compact text; invalid UTF-8 inside strings is replaced rather than thrown on.
std::string dumpJson(const Json& value);

} // namespace rt
