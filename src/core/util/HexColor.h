#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A colour written as a number sign and six hexadecimal digits ("#2f90e6"), the one form the screens use.
struct HexColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    // Also takes the digits without "#" or with "0x"; nothing for any other text.
    static std::optional<HexColor> parse(std::string_view text);
    bool operator==(const HexColor&) const = default;
};
