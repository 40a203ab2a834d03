/*
 * Converts loosely typed JSON values into model fields. Each field call looks up its key, skips
 * null or missing values, and hands the rest to the convert overload for the field's type. A
 * failed conversion leaves the field as it was. Numbers, booleans and texts are each accepted
 * where they make sense, and text is first trimmed and lowercased. Reply codes use a stricter
 * reader that takes whole values only.
 */
#include "core/model/ModelMapper.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace {

// Strips whitespace at both ends and lowercases, so " TRUE " is read as "true".
std::string trimmedLower(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace((unsigned char)text[b]))
        ++b;
    while (e > b && std::isspace((unsigned char)text[e - 1]))
        --e;
    std::string s = text.substr(b, e - b);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Only these four words count. Any other text gives nothing, so the caller goes on to try it as a
// number.
std::optional<bool> yesNo(const std::string& lowered) {
    if (lowered == "yes" || lowered == "true")
        return true;
    if (lowered == "no" || lowered == "false")
        return false;
    return std::nullopt;
}

// A whole decimal text ("12", "-3", "1468000000.000000", "1e3"); nothing for any other text.
std::optional<double> decimal(const std::string& lowered) {
    if (lowered.empty())
        return std::nullopt;
    const char* b = lowered.data();
    const char* e = b + lowered.size();
    // from_chars does not take a leading '+', so it is skipped here. Trailing text such as "12abc"
    // fails the ptr check, and "inf" or "nan" fail the finite check.
    if (*b == '+')
        ++b;
    double value = 0;
    auto [ptr, ec] = std::from_chars(b, e, value);
    if (ec != std::errc() || ptr != e || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Exact for whole texts that fit 64 bits, where going through a double would round.
std::optional<int64_t> wholeInteger(const std::string& lowered) {
    const char* b = lowered.data();
    const char* e = b + lowered.size();
    if (b < e && *b == '+')
        ++b;
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(b, e, value);
    // A bare "+" or empty text fails the b == e check. "9223372036854775808" overflows and gives
    // nothing, so convert falls back to decimal, which then rejects it. "12.5" stops at the dot
    // and also falls back.
    if (ec != std::errc() || ptr != e || b == e)
        return std::nullopt;
    return value;
}

bool realToInteger(double d, int64_t& out) {
    // The range is [-2^63, 2^63). 2^63 itself does not fit, while -2^63 does. The cast turns -2.7
    // into -2.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        return false;
    out = int64_t(d); // toward zero, as an integer property takes a real
    return true;
}

} // namespace

const rt::Json* ModelMapper::find(const char* key) const {
    auto it = dict_.find(key);
    // A null value is treated like a missing key, so the field keeps its default.
    if (it == dict_.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Applies the same conversions as a field, but returns nothing for a non-object, a missing key,
// null or an unreadable value.
std::optional<int64_t> ModelMapper::integerMember(const rt::Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    int64_t value = 0;
    if (it == object.end() || !convert(*it, value))
        return std::nullopt;
    return value;
}

namespace {

// Stricter than convert. A real must be whole (200.0 gives 200, 200.5 nothing), text must be only
// digits with an optional sign, and booleans are refused.
std::optional<int64_t> codeValue(const rt::Json& code) {
    if (code.is_number_integer()) {
        if (code.is_number_unsigned() && code.get<uint64_t>() > uint64_t(INT64_MAX))
            return std::nullopt;
        return code.get<int64_t>();
    }
    if (code.is_number_float()) {
        double d = code.get<double>();
        int64_t whole = 0;
        if (std::trunc(d) != d || !realToInteger(d, whole))
            return std::nullopt;
        return whole;
    }
    if (code.is_string()) {
        const std::string& text = code.get_ref<const std::string&>();
        // Digits with an optional sign, nothing around them.
        const char* b = text.data();
        const char* e = b + text.size();
        if (b < e && (*b == '-' || *b == '+'))
            ++b;
        // A lone sign, surrounding spaces or a dot all give nothing.
        if (b == e || !std::all_of(b, e, [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return wholeInteger(text);
    }
    return std::nullopt;
}

} // namespace

// Gives nothing when the code is missing or null, since codeValue refuses null.
std::optional<int64_t> ModelMapper::replyCode(const rt::Json& reply) {
    if (!reply.is_object())
        return std::nullopt;
    auto it = reply.find("code");
    if (it == reply.end())
        return std::nullopt;
    return codeValue(*it);
}

// Unlike replyCode, this gives 0 for a non-object reply or a missing or null code. It gives
// nothing only when a code is present but unreadable.
std::optional<int64_t> ModelMapper::shownReplyCode(const rt::Json& reply) {
    if (!reply.is_object())
        return 0;
    auto it = reply.find("code");
    if (it == reply.end() || it->is_null())
        return 0;
    return codeValue(*it);
}

// Text is tried as a yes/no word first, then as an exact integer, then as a decimal. So "yes"
// gives 1, "1e3" gives 1000 and "2.9" gives 2.
bool ModelMapper::convert(const rt::Json& value, int64_t& out) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX))
            return false;
        out = value.get<int64_t>();
        return true;
    }
    if (value.is_number_float())
        return realToInteger(value.get<double>(), out);
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1 : 0;
        return true;
    }
    if (value.is_string()) {
        std::string s = trimmedLower(value.get<std::string>());
        if (auto yn = yesNo(s)) {
            out = *yn ? 1 : 0;
            return true;
        }
        if (auto whole = wholeInteger(s)) {
            out = *whole;
            return true;
        }
        if (auto d = decimal(s))
            return realToInteger(*d, out);
    }
    return false;
}

bool ModelMapper::convert(const rt::Json& value, double& out) {
    // Any JSON number is taken, and integers beyond 2^53 round to the nearest double.
    if (value.is_number()) {
        out = value.get<double>();
        return true;
    }
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1.0 : 0.0;
        return true;
    }
    if (value.is_string()) {
        std::string s = trimmedLower(value.get<std::string>());
        if (auto yn = yesNo(s)) {
            out = *yn ? 1.0 : 0.0;
            return true;
        }
        if (auto d = decimal(s)) {
            out = *d;
            return true;
        }
    }
    return false;
}

bool ModelMapper::convert(const rt::Json& value, bool& out) {
    if (value.is_boolean()) {
        out = value.get<bool>();
        return true;
    }
    if (value.is_number()) {
        // Any non-zero number is true, so 0.5 gives true.
        out = value.get<double>() != 0.0;
        return true;
    }
    if (value.is_string()) {
        std::string s = trimmedLower(value.get<std::string>());
        if (auto yn = yesNo(s)) {
            out = *yn;
            return true;
        }
        if (auto d = decimal(s)) {
            out = *d != 0.0;
            return true;
        }
    }
    return false;
}

bool ModelMapper::convert(const rt::Json& value, std::string& out) {
    if (value.is_string()) {
        out = value.get<std::string>();
        return true;
    }
    // Unsigned is tested first because unsigned values also count as integers, and reading one
    // above INT64_MAX as int64_t would go wrong. Null, arrays and objects fall through to false.
    if (value.is_number_unsigned()) {
        out = std::to_string(value.get<uint64_t>());
        return true;
    }
    if (value.is_number_integer()) {
        out = std::to_string(value.get<int64_t>());
        return true;
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d))
            return false;
        out = fmt::format("{}", d); // shortest text that reads back the same; 12.0 gives "12"
        // Cutting a trailing ".0" makes a whole real give the same text as the matching integer.
        if (out.size() > 2 && out.ends_with(".0"))
            out.resize(out.size() - 2);
        return true;
    }
    if (value.is_boolean()) {
        out.assign(1, value.get<bool>() ? '1' : '0');
        return true;
    }
    return false;
}

void ModelMapper::field(const char* key, int64_t& out) const {
    // When convert refuses the value, out is not written, so the model's default stays.
    if (const rt::Json* v = find(key))
        convert(*v, out);
}

void ModelMapper::field(const char* key, double& out) const {
    if (const rt::Json* v = find(key))
        convert(*v, out);
}

void ModelMapper::field(const char* key, bool& out) const {
    if (const rt::Json* v = find(key))
        convert(*v, out);
}

void ModelMapper::field(const char* key, std::string& out) const {
    if (const rt::Json* v = find(key))
        convert(*v, out);
}
