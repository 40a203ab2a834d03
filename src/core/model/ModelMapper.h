#pragma once

#include "platform/rt/Json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Fills model records from server dictionaries by field name. Conversions are lenient, as the server is: a
// number or a decimal text gives an integer or a real; a number gives its decimal text to a text field;
// "yes"/"true" and "no"/"false" in any letter case give yes and no. A key that is missing or null, or a value
// that does not convert, leaves the field at its default; keys without a field are ignored.
//
// A model declares its fields in a member `void mapFields(ModelMapper& m)` calling m.field("key", member)
// for each, and m.list<Element>("key", member) for a list of dictionaries.
class ModelMapper {
public:
    explicit ModelMapper(const rt::Json& dictionary) : dict_(dictionary) {}

    void field(const char* key, int64_t& out) const;
    void field(const char* key, double& out) const;
    void field(const char* key, bool& out) const;
    void field(const char* key, std::string& out) const;
    template <class T> void field(const char* key, std::optional<T>& out) const {
        T value{};
        if (const rt::Json* v = find(key); v && convert(*v, value))
            out = std::move(value);
    }
    // A list whose elements are dictionaries of the element class; other elements are skipped.
    template <class Element> void list(const char* key, std::vector<Element>& out) const {
        if (const rt::Json* v = find(key); v && v->is_array())
            out = makeList<Element>(*v);
    }

    // Anything but a dictionary gives no model.
    template <class Model> static std::optional<Model> make(const rt::Json& dictionary) {
        if (!dictionary.is_object())
            return std::nullopt;
        Model model{};
        ModelMapper mapper(dictionary);
        model.mapFields(mapper);
        return model;
    }
    template <class Model> static std::shared_ptr<Model> makeShared(const rt::Json& dictionary) {
        auto model = make<Model>(dictionary);
        return model ? std::make_shared<Model>(std::move(*model)) : nullptr;
    }
    template <class Model> static std::vector<Model> makeList(const rt::Json& list) {
        std::vector<Model> out;
        if (!list.is_array())
            return out;
        for (const auto& item : list)
            if (auto model = make<Model>(item))
                out.push_back(std::move(*model));
        return out;
    }
    template <class Model> static std::vector<std::shared_ptr<Model>> makeSharedList(const rt::Json& list) {
        std::vector<std::shared_ptr<Model>> out;
        if (!list.is_array())
            return out;
        for (const auto& item : list)
            if (auto model = makeShared<Model>(item))
                out.push_back(std::move(model));
        return out;
    }

    // The conversions themselves; false leaves out untouched.
    static bool convert(const rt::Json& value, int64_t& out);
    static bool convert(const rt::Json& value, double& out);
    static bool convert(const rt::Json& value, bool& out);
    static bool convert(const rt::Json& value, std::string& out);

    // An object's integer member, as lenient as the models are ("0" and 0 alike); nothing when the value is not
    // an object, or the member is absent or does not convert.
    static std::optional<int64_t> integerMember(const rt::Json& object, const char* key);

    // A reply's "code", read the same way on every screen: a whole number, or a decimal text of one such as
    // "0", is that number; a real with a fraction, a yes/no, any other text or kind is unreadable, and so is
    // an absent or null code and a reply that is not an object. Screens that change something (a message, a
    // code, a claim, a reservation) count unreadable as failed.
    static std::optional<int64_t> replyCode(const rt::Json& reply);
    // The same for screens that only show a list or a page: an absent or null code, or a reply that is not an
    // object, reads as 0, as the server's convention has it; a code that is there but unreadable is not 0.
    static std::optional<int64_t> shownReplyCode(const rt::Json& reply);

private:
    const rt::Json* find(const char* key) const;

    const rt::Json& dict_;
};
