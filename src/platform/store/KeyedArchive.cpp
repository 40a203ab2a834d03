#include "platform/store/KeyedArchive.h"

namespace store {

namespace {
// Marks our own archives, so a stray JSON file is not taken for one.
constexpr const char* kFormat = "ombra.keyed-archive.1";
// The two objects an archive wraps around what it keeps: a kept object may nest as deep as any JSON read.
constexpr int kWrapping = 2;
} // namespace

std::string KeyedArchive::archive(const std::string& key, const rt::Json& object) {
    // {"$archiver":...,"$top":{key:object}} written around the object's own text, so the object is never copied.
    return "{\"$archiver\":" + rt::dumpJson(kFormat) + ",\"$top\":{" + rt::dumpJson(key) + ":" + rt::dumpJson(object) +
           "}}";
}

std::optional<rt::Json> KeyedArchive::unarchive(std::string_view bytes, const std::string& key) {
    auto doc = rt::parseJson(bytes, rt::kMaxJsonDepthLevels + kWrapping);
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
    return std::move(*it);
}

} // namespace store
