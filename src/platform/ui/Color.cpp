/*
 * Converts between hex colour text and Color. parseHex reads two hex digits for each component as
 * 0 to 255 and divides by 255. fromHex falls back to clear and applies the caller's alpha. hex
 * writes only the three colour components back.
 */
#include "platform/ui/Color.h"

#include "platform/rt/Hex.h"

#include <algorithm>
#include <cmath>
#include <fmt/core.h>

namespace ui {

std::optional<Color> Color::parseHex(std::string_view text) {
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;
    // Alpha stays 255, fully opaque, for six-digit text.
    int v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = rt::hexDigitValue(text[i]), lo = rt::hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // For example, "80" gives 8*16+0 = 128, and 128/255 ≈ 0.502.
        v[i / 2] = hi * 16 + lo;
    }
    return Color{v[0] / 255.0, v[1] / 255.0, v[2] / 255.0, v[3] / 255.0};
}

Color Color::fromHex(std::string_view text, double alpha) {
    auto c = parseHex(text);
    if (!c)
        return clear();
    // The length still counts any number sign, so a length of 7 or less means six digits.
    // Eight-digit text keeps its own alpha.
    if (text.size() <= 7)
        c->a = alpha;
    return *c;
}

std::string Color::hex() const {
    // Out-of-range components are clamped before rounding. For example, 0.5 gives 127.5, which
    // rounds to 128 and is written as "80". Alpha is not written.
    auto to255 = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return fmt::format("#{:02x}{:02x}{:02x}", to255(r), to255(g), to255(b));
}

} // namespace ui
