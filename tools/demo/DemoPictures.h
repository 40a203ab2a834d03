#pragma once

#include <optional>
#include <string>

// The pictures of the sample data, drawn when asked for: a coloured card with a caption, or a cash-out code
// card with a square code pattern. Any thread.
class DemoPictures {
public:
    // "/img/WxH-RRGGBB/caption.png" (the path as decoded) or "/img/qr/CODE.png": PNG bytes; nothing for any
    // other path or a size outside 8..2000.
    static std::optional<std::string> forPath(const std::string& path);
    static std::string card(int width, int height, unsigned colour, const std::string& caption);
    static std::string codeCard(const std::string& code);
};
