#pragma once

#include "platform/rt/Limits.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace rt {

using Json = nlohmann::json;

// Parses without exceptions; nothing for text that is not JSON or nests deeper than maxDepth levels (then
// *tooDeep is set). The depth is checked as the text is read, before anything deeper is built.
std::optional<Json> parseJson(std::string_view text, int maxDepth = kMaxJsonDepthLevels, bool* tooDeep = nullptr);

// Compact text; invalid UTF-8 inside strings is replaced rather than thrown on. Written without recursion, so
// any depth is safe.
std::string dumpJson(const Json& value);

// Levels of arrays and objects (0 for a scalar, 1 for "[]"), counted without recursion.
int jsonDepth(const Json& value);

} // namespace rt
