#pragma once

#include <optional>
#include <string>

// The demo back end's web pages: the campaign's rules, the guide, the download and share pages. Each is a
// page a person would take for the real one: a picture at the top, headings, colours, lists and a table.
class DemoPages {
public:
    // The page at "/page/..." or "/share/...", as UTF-8 HTML; nothing for any other path.
    static std::optional<std::string> forPath(const std::string& path);
};
