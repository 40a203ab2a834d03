#include "platform/rt/Json.h"

#include <algorithm>
#include <vector>

// Written against nlohmann-json 3.11.2 (Debian 12's). Its detail namespace is not its public interface and may
// change in any release; on an upgrade, check that
// - json_sax_dom_parser still takes (root, allow_exceptions), has is_errored(), and builds through start_object,
//   end_object, start_array and end_array, which sax_parse (a template on the handler's type) calls on the class
//   below although they are not virtual;
// - serializer still takes (output adapter, indent char, error handler) and has dump(value, pretty, ensure_ascii,
//   indent), and output_adapter<char, std::string> still appends to a string.
// json_test compares dumpJson with the library's own dump and tries the depth bound.
static_assert(NLOHMANN_JSON_VERSION_MAJOR == 3 && NLOHMANN_JSON_VERSION_MINOR == 11,
              "Json.cpp builds on the JSON library's detail classes: check them against this version");

namespace rt {

namespace {

// The library's own tree builder, stopped at the first array or object that would open past the bound.
class BoundedDomParser : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    BoundedDomParser(Json& root, int maxDepth) : Base(root, false), maxDepth_(maxDepth) {}

    bool start_object(std::size_t size) { return enter() && Base::start_object(size); }
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool start_array(std::size_t size) { return enter() && Base::start_array(size); }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }
    bool tooDeep() const { return tooDeep_; }

private:
    bool enter() {
        if (++depth_ <= maxDepth_)
            return true;
        tooDeep_ = true;
        return false;
    }

    int maxDepth_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

} // namespace

std::optional<Json> parseJson(std::string_view text, int maxDepth, bool* tooDeep) {
    if (tooDeep)
        *tooDeep = false;
    Json value;
    BoundedDomParser sax(value, maxDepth);
    bool ok = Json::sax_parse(text.begin(), text.end(), &sax, Json::input_format_t::json, true, false);
    if (sax.tooDeep() && tooDeep)
        *tooDeep = true;
    if (!ok || sax.is_errored() || sax.tooDeep())
        return std::nullopt;
    return value;
}

std::string dumpJson(const Json& value) {
    std::string out;
    // Scalars and keys go through the library's writer (its escaping and number forms); the nesting is walked
    // here on a stack of our own.
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                              Json::error_handler_t::replace);
    struct Open {
        const Json* node;
        Json::const_iterator next;
    };
    std::vector<Open> open;
    auto write = [&](const Json& v) {
        if (v.is_array() || v.is_object()) {
            out += v.is_array() ? '[' : '{';
            open.push_back({&v, v.cbegin()});
        } else {
            writer.dump(v, false, false, 0);
        }
    };
    write(value);
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == top.node->cend()) {
            out += top.node->is_array() ? ']' : '}';
            open.pop_back();
            continue;
        }
        if (top.next != top.node->cbegin())
            out += ',';
        auto item = top.next++;
        if (top.node->is_object()) {
            writer.dump(Json(item.key()), false, false, 0);
            out += ':';
        }
        write(*item); // may grow the stack: top is not used after this
    }
    return out;
}

int jsonDepth(const Json& value) {
    struct Level {
        const Json* node;
        int depth;
    };
    int deepest = 0;
    std::vector<Level> pending{{&value, 0}};
    while (!pending.empty()) {
        Level level = pending.back();
        pending.pop_back();
        if (!level.node->is_array() && !level.node->is_object())
            continue;
        const int depth = level.depth + 1;
        deepest = std::max(deepest, depth);
        for (const auto& child : *level.node)
            if (child.is_array() || child.is_object())
                pending.push_back({&child, depth});
    }
    return deepest;
}

} // namespace rt
