#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// RGBA with components in 0...1.
struct Color {
    double r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color&, const Color&) = default;

    static Color rgb(double r, double g, double b, double a = 1.0) { return {r, g, b, a}; }
    static Color rgb255(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
    static Color white(double w = 1.0, double a = 1.0) { return {w, w, w, a}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color red() { return {1, 0, 0, 1}; }
    static Color green() { return {0, 1, 0, 1}; }
    static Color blue() { return {0, 0, 1, 1}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color orange() { return {1, 0.5, 0, 1}; }

    // "#rrggbb" (the number sign optional, "#rrggbbaa" also read); nothing for any other text.
    static std::optional<Color> parseHex(std::string_view text);
    // As parseHex, but clear for text that is not a colour, so a bad server value draws nothing.
    static Color fromHex(std::string_view text, double alpha = 1.0);

    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool isClear() const { return a <= 0; }
    std::string hex() const; // "#rrggbb", lower case
};

} // namespace ui
