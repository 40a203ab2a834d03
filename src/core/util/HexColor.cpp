/*
 * Turns colour text into its three channels: spaces and tabs are trimmed from both ends, one "#"
 * or "0x" prefix is dropped, and exactly six hexadecimal digits are read, two per channel.
 */
#include "core/util/HexColor.h"

std::optional<HexColor> HexColor::parse(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.starts_with('#'))
        text.remove_prefix(1);
    else if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    // Only the six-digit form is taken, so a three-digit shorthand such as "#fff" is refused.
    if (text.size() != 6)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        // Each digit shifts in four bits: "2f90e6" builds 0x2f90e6, which splits into red 47,
        // green 144 and blue 230.
        value = value << 4 | uint32_t(digit);
    }
    return HexColor{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}
