#include "platform/rt/Log.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace rt {

namespace {
std::atomic<bool>& enabled() {
    static std::atomic<bool> on{std::getenv("OMBRA_QUIET") == nullptr};
    return on;
}
std::mutex writeMutex;

void eraseAll(std::string& s, std::string_view what) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at))
        s.erase(at, what.size());
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '~';
}

std::string fileStem(std::string_view file) {
    if (auto slash = file.rfind('/'); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    if (auto dot = file.find('.'); dot != std::string_view::npos)
        file = file.substr(0, dot);
    return std::string(file);
}

// "ns::Class::operation" as the compilers spell the outermost function: the words before the first top-level
// parenthesis (a closure's own name comes after the holding function's parameters, so it is never reached).
std::string outermostFunction(std::string text) {
    // Anonymous namespaces are no part of a name a reader searches for.
    eraseAll(text, "(anonymous namespace)::");
    eraseAll(text, "{anonymous}::");
    int angles = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<')
            ++angles;
        else if (c == '>' && angles > 0)
            --angles;
        else if (c == '(' && angles == 0) {
            // "operator()" is a name, not the start of the parameters.
            if (i >= 8 && text.compare(i - 8, 8, "operator") == 0 && text.compare(i, 2, "()") == 0) {
                ++i;
                continue;
            }
            size_t begin = i;
            while (begin > 0) {
                char p = text[begin - 1];
                if (p == ')' && begin >= 10 && text.compare(begin - 10, 10, "operator()") == 0) {
                    begin -= 10;
                } else if (p == '>') {
                    // Template arguments, skipped whole.
                    int depth = 0;
                    while (begin > 0) {
                        char q = text[--begin];
                        if (q == '>')
                            ++depth;
                        else if (q == '<' && --depth == 0)
                            break;
                    }
                } else if (isNameChar(p) || p == ':') {
                    --begin;
                } else {
                    break;
                }
            }
            return text.substr(begin, i - begin);
        }
    }
    return {};
}

// The last two parts of a qualified name, template arguments left out.
std::vector<std::string> nameParts(const std::string& qualified) {
    std::vector<std::string> parts;
    std::string part;
    int angles = 0;
    for (size_t i = 0; i < qualified.size(); ++i) {
        char c = qualified[i];
        if (c == '<') {
            // "operator<" and "operator<<" keep their angle brackets.
            if (part.rfind("operator", 0) == 0) {
                part.push_back(c);
                continue;
            }
            ++angles;
        } else if (c == '>' && angles > 0) {
            --angles;
        } else if (angles == 0) {
            if (c == ':' && i + 1 < qualified.size() && qualified[i + 1] == ':') {
                parts.push_back(part);
                part.clear();
                ++i;
            } else {
                part.push_back(c);
            }
        }
    }
    parts.push_back(part);
    return parts;
}

} // namespace

bool logEnabled() {
    return enabled().load();
}
void setLogEnabled(bool on) {
    enabled().store(on);
}

std::string logName(std::string_view prettyFunction, std::string_view file) {
    std::vector<std::string> parts = nameParts(outermostFunction(std::string(prettyFunction)));
    // A class's call operator is named by its class.
    if (!parts.empty() && parts.back() == "operator()")
        parts.pop_back();
    while (!parts.empty() && parts.front().empty())
        parts.erase(parts.begin());
    if (parts.empty() || parts.back().empty())
        return fileStem(file);
    if (parts.size() == 1)
        return parts[0];
    return parts[parts.size() - 2] + "::" + parts.back();
}

void writeLogLine(std::string_view name, std::string_view text) {
    std::lock_guard lock(writeMutex);
    std::fprintf(stderr, "%.*s: %.*s\n", int(name.size()), name.data(), int(text.size()), text.data());
}

} // namespace rt
