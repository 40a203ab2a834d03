#pragma once

#include <string>

namespace ui {

enum class FontWeight { Regular, Bold };

// A font by family name and point size. "Helvetica" is the application's font; the text engine maps it to a
// metric-compatible sans and falls back to a CJK face for Chinese.
struct Font {
    std::string name = "Helvetica";
    double size = 17;
    FontWeight weight = FontWeight::Regular;
    friend bool operator==(const Font&, const Font&) = default;

    static Font named(std::string name, double size) { return {std::move(name), size, FontWeight::Regular}; }
    static Font systemFont(double size) { return {"Helvetica", size, FontWeight::Regular}; }
    static Font boldSystemFont(double size) { return {"Helvetica", size, FontWeight::Bold}; }
    Font withSize(double s) const { return {name, s, weight}; }
    bool isBold() const { return weight == FontWeight::Bold || name.find("Bold") != std::string::npos; }
};

} // namespace ui
