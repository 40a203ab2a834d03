#include "platform/store/KeyedArchive.h"

namespace store {

namespace {
// Marks our own archives, so a stray JSON file is not taken for one.
constexpr const char* kFormat = "ombra.keyed-archive.1";
} // namespace

std::string KeyedArchive::archive(const std::string& key, const rt::Json& object) {
    rt::Json top = rt::Json::object();
    top[key] = object;
    rt::Json doc = {{"$archiver", kFormat}, {"$top", std::move(top)}};
    return rt::dumpJson(doc);
}

std::optional<rt::Json> KeyedArchive::unarchive(std::string_view bytes, const std::string& key) {
    auto doc = rt::parseJson(bytes);
    if (!doc || !doc->is_object())
        return std::nullopt;
    auto format = doc->find("$archiver");
    if (format == doc->end() || !format->is_string() || format->get<std::string>() != kFormat)
        return std::nullopt;
    auto top = doc->find("$top");
    if (top == doc->end() || !top->is_object())
        return std::nullopt;
    auto it = top->find(key);
    if (it == top->end() || it->is_null())
        return std::nullopt;
    return *it;
}

} // namespace store
