#include "platform/rt/Log.h"

#include <unicode/utf8.h>

#include <atomic>
#include <cctype>
#include <cstdint>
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

namespace {

// Characters that print nothing themselves but change how a terminal shows what follows: the 8-bit controls,
// the text-direction marks, embeddings, overrides and isolates, the line and paragraph separators, and the
// invisible format characters a forged line could hide behind.
bool isInvisibleControl(uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
           (cp >= 0xFFF9 && cp <= 0xFFFB);
}

bool needsEscaping(std::string_view text) {
    for (char c : text) {
        unsigned char b = c;
        if (b < 0x20 || b >= 0x7F)
            return true;
    }
    return false;
}

} // namespace

std::string escapeControls(std::string_view text) {
    if (!needsEscaping(text))
        return std::string(text);
    static constexpr char kHex[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(char(c));
            ++i;
            continue;
        }
        if (c == '\n' || c == '\r' || c == '\t') {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
            ++i;
            continue;
        }
        // A well-formed sequence stays whole unless it is an invisible control; any other byte is escaped alone
        // (overlong forms, surrogates and cut sequences are no characters).
        size_t next = i;
        UChar32 cp = -1;
        if (c >= 0x80)
            U8_NEXT(bytes, next, text.size(), cp);
        if (cp >= 0) {
            if (isInvisibleControl(uint32_t(cp))) {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out.push_back(kHex[(cp >> shift) & 0xF]);
            } else {
                out.append(text.substr(i, next - i));
            }
            i = next;
            continue;
        }
        out += "\\x";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
        ++i;
    }
    return out;
}

void writeLogLine(std::string_view name, std::string_view text) {
    // Escaped before the lock: a long text holds up no other thread's line.
    std::string safeName, safeText;
    if (needsEscaping(name)) {
        safeName = escapeControls(name);
        name = safeName;
    }
    if (needsEscaping(text)) {
        safeText = escapeControls(text);
        text = safeText;
    }
    std::lock_guard lock(writeMutex);
    std::fprintf(stderr, "%.*s: %.*s\n", int(name.size()), name.data(), int(text.size()), text.data());
}

} // namespace rt
