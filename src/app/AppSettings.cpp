/*
 * Builds the run's settings in three layers (the built-in defaults, a "key = value" settings file,
 * then the command-line options) and explains in words any value it refuses. fromCommandLine first
 * finds which settings file is meant, then starts from defaults(), lets readSettingsFile overwrite
 * them through the settingKeys() table of setters, and finally applies the options on top. The
 * file and four of the options share those setters, so both are checked the same way. Every path
 * is made absolute by absolutePath: against the file's folder for file values, and against the
 * working folder for options. checkFolders and writeTargetProblem test the folders before anything
 * is written to them.
 */
#include "app/AppSettings.h"

#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "app/ScriptedInput.h"
#include "core/net/OrvServerSettings.h"
#include "platform/store/AppFolders.h"
#include "platform/ui/Screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// HOME counts only when it is absolute; otherwise the working folder stands in, so a derived
// default folder is always absolute.
std::filesystem::path home() {
    const char* h = std::getenv("HOME");
    return h && std::filesystem::path(h).is_absolute() ? std::filesystem::path(h) : std::filesystem::current_path();
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback under the home folder.
std::filesystem::path xdgDir(const char* variable, const char* fallback) {
    // Example: with XDG_DATA_HOME unset or relative and HOME=/home/u, the call for the data folder
    // gives /home/u/.local/share.
    const char* v = std::getenv(variable);
    if (v && *v && std::filesystem::path(v).is_absolute())
        return std::filesystem::path(v);
    return home() / fallback;
}

// Strips spaces, tabs and carriage returns, so a file saved with CRLF line ends reads like one
// with LF: "  a = b\r" gives "a = b". A line of only blanks gives an empty string.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// A value as given, quoted, for messages (capped: it may be anything a user typed).
std::string shown(const std::string& text) {
    // Example: a 100-character value is shown as its first 60 characters followed by "...", all
    // inside quotes.
    return "\"" + (text.size() > 60 ? text.substr(0, 60) + "..." : text) + "\"";
}

// from_chars on an unsigned type accepts digits only, with no sign, space or "0x". "-1" and "80x"
// get "not a number" because the whole text must be used. A digit run too large for the type is
// reported as outside the range instead, since from_chars still consumes all of it.
bool parsePort(const std::string& text, uint16_t& port, std::string* why) {
    unsigned long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        if (why)
            *why = fmt::format("port {} is not a number", shown(text));
        return false;
    }
    // Examples: "0" and "70000" are refused as outside 1-65535. "8090" is stored as 8090, and only
    // on success; port keeps its value on any refusal.
    if (ec == std::errc::result_out_of_range || value == 0 || value > 65535) {
        if (why)
            *why = fmt::format("port {} is outside 1-65535", text);
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

// strtod skips leading blanks and stops at the first character it cannot use. The checks require
// that it consumed the whole text and that the text does not begin with a blank. "1e400" sets
// ERANGE and "inf" and "nan" are not finite, so all three are refused. out is written only on
// success.
bool parseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || std::isspace(static_cast<unsigned char>(text.front())))
        return false;
    if (errno == ERANGE || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Seconds cannot be negative, and the same rule serves for touch coordinates in parseTouch.
bool parseSeconds(const std::string& text, double& out) {
    double v = 0;
    if (!parseNumber(text, v) || v < 0)
        return false;
    out = v;
    return true;
}

// Why seconds are refused, for messages.
std::string secondsProblem(const std::string& text) {
    // Called only after parseSeconds has failed, so it separates the three reasons. "1e999"
    // overflows and gets "too far off"; "abc" is not a number; "-5" parses, so it can only have
    // been negative ("before the start").
    double v = 0;
    if (!parseNumber(text, v)) {
        char* end = nullptr;
        errno = 0;
        std::strtod(text.c_str(), &end);
        if (errno == ERANGE && !text.empty() && *end == '\0')
            return fmt::format("{} seconds is too far off", shown(text));
        return fmt::format("a number of seconds expected, got {}", shown(text));
    }
    return fmt::format("{} seconds is before the start", text);
}

// Why a file cannot be read ("no such file", "it is a folder", the system's reason); empty when it can.
std::string readProblem(const std::filesystem::path& file, std::string* bytes) {
    // The exact text "no such file" is what readSettingsFile compares against to let a missing
    // optional file pass, so the two must stay the same.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? "no such file" : std::strerror(errno);
    // A folder can be opened read-only, so the type is checked after opening. Devices, pipes and
    // other non-regular files are refused before any read.
    struct stat st {};
    std::string problem;
    if (::fstat(fd, &st) != 0)
        problem = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        problem = "it is a folder";
    else if (!S_ISREG(st.st_mode))
        problem = "it is not a regular file";
    char buf[8192];
    // Reads until end of file (n == 0) or an error, and retries a read that a signal interrupted.
    // An empty regular file gives no bytes and no problem.
    while (problem.empty()) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            problem = std::strerror(errno);
        if (n <= 0)
            break;
        bytes->append(buf, size_t(n));
    }
    ::close(fd);
    return problem;
}

// A path as the run uses it: absolute and without "." or ".." steps. A leading "~" is the home folder; another
// relative path starts from `base` (the settings file's folder, or the working folder for an option). False,
// with the reason in *why, for "~user" forms, which are not understood, and for a home folder or base that is
// not known.
bool absolutePath(const std::string& text, const std::filesystem::path& base, std::filesystem::path& out,
                  std::string* why) {
    std::filesystem::path path(text);
    // Example: "~//x" with HOME=/home/u becomes /home/u/x. For "~" alone, find_first_not_of gives
    // npos, min clamps it to 1 and the rest is empty, leaving a trailing slash that the step at
    // the end removes.
    if (text == "~" || text.rfind("~/", 0) == 0) {
        const char* h = std::getenv("HOME");
        if (!h || std::filesystem::path(h).is_relative()) {
            if (why)
                *why = fmt::format("{} starts from the home folder, but HOME names none", shown(text));
            return false;
        }
        // "~//x" is the home folder's x, as a shell reads it: the slashes after "~" only separate.
        const size_t rest = std::min(text.find_first_not_of('/', 1), text.size());
        path = std::filesystem::path(h) / text.substr(rest);
    } else if (!text.empty() && text.front() == '~') {
        if (why)
            *why = fmt::format("{}: only \"~/\" is understood as the home folder (\"./{}\" is a folder of that "
                               "name)",
                               shown(text), text);
        return false;
    } else if (path.is_relative()) {
        // base is empty when the working folder has been removed (see workingFolder), and then
        // there is nothing to resolve against.
        if (base.empty()) {
            if (why)
                *why = fmt::format("{} is relative to a folder that is gone", shown(text));
            return false;
        }
        path = base / path;
    }
    // lexically_normal works on the text only, so "a/./b/../c" becomes "a/c" without looking at
    // the disk or following links.
    path = path.lexically_normal();
    // Drops a trailing separator: "/home/u/" has an empty filename and becomes "/home/u", while
    // "/" stays the root.
    if (!path.has_filename() && path != path.root_path())
        path = path.parent_path();
    out = path;
    return true;
}

// The working folder, empty when it is gone.
std::filesystem::path workingFolder() {
    std::error_code ec;
    auto here = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path() : here;
}

// Setting one key from its text; false when the value is not good for it, with the reason in *why when there is
// one worth saying (a secret value is never repeated). Relative paths start from `base`.
using Setter =
    std::function<bool(AppSettings&, const std::string&, const std::filesystem::path& base, std::string* why)>;

// Built once, on first use, as a function-local static. Four options find their setter here by
// name with the "--" dropped, so renaming a key here also changes what those options look up.
const std::map<std::string, Setter>& settingKeys() {
    static const std::map<std::string, Setter> keys = [] {
        std::map<std::string, Setter> k;
        k["app-server"] = [](AppSettings& s, const std::string& v, const std::filesystem::path&, std::string* why) {
            // With no port in the value, the current port is kept (see parseServer).
            return AppSettings::parseServer(v, s.appServerHost, s.appServerPort, why);
        };
        k["stream-server"] = [](AppSettings& s, const std::string& v, const std::filesystem::path&, std::string* why) {
            return AppSettings::parseServer(v, s.streamHost, s.streamPort, why);
        };
        // A pointer to member lets data-dir and cache-dir share one setter. The empty check is
        // needed because an empty path counts as relative and base / "" would quietly become base
        // itself.
        auto folder = [](std::filesystem::path AppSettings::*member) {
            return [member](AppSettings& s, const std::string& v, const std::filesystem::path& base, std::string* why) {
                if (v.empty()) {
                    if (why)
                        *why = "a folder expected, got nothing";
                    return false;
                }
                return absolutePath(v, base, s.*member, why);
            };
        };
        k["data-dir"] = folder(&AppSettings::dataDir);
        k["cache-dir"] = folder(&AppSettings::cacheDir);
        // The key is never written into *why, so a refused or accepted secret is not repeated in a
        // message.
        k["protocol-key"] = [](AppSettings& s, const std::string& v, const std::filesystem::path&, std::string* why) {
            if (v.empty()) {
                if (why)
                    *why = "a key expected, got nothing";
                return false;
            }
            s.protocolKey = v;
            return true;
        };
        // These setters accept any text, including an empty value that clears the key. They never
        // fail and never write *why, so no secret reaches a message.
        auto text = [](std::string ServiceKeys::*member) {
            return [member](AppSettings& s, const std::string& v, const std::filesystem::path&, std::string*) {
                s.keys.*member = v;
                return true;
            };
        };
        // Example: a latitude of 91 is refused and -90 is accepted. Longitude allows up to 180 in
        // either direction. parseNumber has already refused non-finite text.
        auto degrees = [](std::optional<double> AppSettings::*member, double limit) {
            return
                [member, limit](AppSettings& s, const std::string& v, const std::filesystem::path&, std::string* why) {
                    double d = 0;
                    if (!parseNumber(v, d) || std::fabs(d) > limit) {
                        if (why)
                            *why = fmt::format("degrees from -{0} to {0} expected, got {1}", limit, shown(v));
                        return false;
                    }
                    s.*member = d;
                    return true;
                };
        };
        k["latitude"] = degrees(&AppSettings::latitude, 90);
        k["longitude"] = degrees(&AppSettings::longitude, 180);
        k["share-app-key"] = text(&ServiceKeys::shareAppKey);
        k["wechat-app-id"] = text(&ServiceKeys::wechatAppId);
        k["wechat-app-secret"] = text(&ServiceKeys::wechatAppSecret);
        k["qq-app-id"] = text(&ServiceKeys::qqAppId);
        k["qq-app-key"] = text(&ServiceKeys::qqAppKey);
        k["weibo-app-key"] = text(&ServiceKeys::weiboAppKey);
        k["weibo-app-secret"] = text(&ServiceKeys::weiboAppSecret);
        k["weibo-redirect-uri"] = text(&ServiceKeys::weiboRedirectUri);
        k["push-app-key"] = text(&ServiceKeys::pushAppKey);
        k["map-key"] = text(&ServiceKeys::mapKey);
        k["store-id"] = text(&ServiceKeys::storeId);
        return k;
    }();
    return keys;
}

// The nearest folder on the way to path that exists, and why nothing could be made there (empty when it could),
// found by making a file there and removing it again: nothing is left behind.
std::pair<std::filesystem::path, std::string> nearestFolder(const std::filesystem::path& path) {
    // Climbs from path to the nearest entry that exists; the root is its own parent, so the climb
    // stops there. Example: with only /home/u present, /home/u/new/a gives /home/u. If that entry
    // is a file, or absolute() failed and left dir empty, the answer is ENOTDIR.
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(path, ec);
    while (!dir.empty() && !std::filesystem::exists(dir, ec) && dir != dir.parent_path())
        dir = dir.parent_path();
    if (!std::filesystem::is_directory(dir, ec))
        return {dir, std::strerror(ENOTDIR)};
    std::string why;
    if (!store::AppFolders::takesFile(dir, &why))
        return {dir, why};
    return {dir, {}};
}

// Why a file could not be written at this path later; empty when it could.
std::string writeTargetProblem(const std::filesystem::path& file) {
    // A path that names an existing folder is refused. An existing file is not; only the nearest
    // existing folder above the file has to accept a new file.
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        return fmt::format("{} is a folder", file.string());
    auto [dir, problem] = nearestFolder(std::filesystem::absolute(file, ec).parent_path());
    return problem.empty() ? problem : fmt::format("cannot write to {}: {}", dir.string(), problem);
}

} // namespace

// Server defaults come from default-constructed settings objects, not from the ones in force, so
// usage() shows the built-in values. cacheDir stays empty here and fromCommandLine fills it in.
AppSettings AppSettings::defaults() {
    AppSettings s;
    OrvServerSettings app;
    s.appServerHost = app.host;
    s.appServerPort = app.port;
    s.protocolKey = app.protocolKey;
    TVPlayerSDKSettings stream;
    s.streamHost = stream.streamHost;
    s.streamPort = stream.streamPort;
    s.dataDir = defaultDataDir();
    return s;
}

std::filesystem::path AppSettings::configDir() {
    // Example: with XDG_CONFIG_HOME unset and HOME=/home/u, this gives /home/u/.config/ombratv,
    // and the settings file is ombratv.conf inside it.
    return xdgDir("XDG_CONFIG_HOME", ".config") / "ombratv";
}

std::filesystem::path AppSettings::defaultSettingsFile() {
    return configDir() / "ombratv.conf";
}

std::filesystem::path AppSettings::defaultDataDir() {
    return xdgDir("XDG_DATA_HOME", ".local/share") / "ombratv";
}

std::filesystem::path AppSettings::defaultCacheDir() {
    return xdgDir("XDG_CACHE_HOME", ".cache") / "ombratv";
}

bool AppSettings::checkFolders(std::string* error) const {
    // Every folder is looked at before any is made, so a refused one leaves nothing behind.
    for (const auto* dir : {&dataDir, &cacheDir}) {
        // An empty folder is not checked.
        if (dir->empty())
            continue;
        if (auto [in, why] = nearestFolder(*dir); !why.empty()) {
            if (error)
                *error = fmt::format("cannot write to {}: {}", dir->string(), why);
            return false;
        }
    }
    for (const auto* dir : {&dataDir, &cacheDir}) {
        if (dir->empty())
            continue;
        std::string why;
        // Only this second pass creates folders, and it runs only after both folders passed the
        // check above.
        if (!store::AppFolders::ensureWritable(*dir, &why)) {
            if (error)
                *error = fmt::format("cannot write to {}: {}", dir->string(), why);
            return false;
        }
    }
    return true;
}

// A host is either bare or bracketed. "[::1]:8090" gives host "::1" and port 8090. "live.example"
// gives a host only, and the port stays as it was. "a:b:c" is refused with the bracket hint,
// because a bare host can hold no colon.
bool AppSettings::parseServer(const std::string& text, std::string& host, uint16_t& port, std::string* why) {
    auto refuse = [&](const char* hint) {
        if (why)
            *why = fmt::format("HOST:PORT expected, got {}{}", shown(text), hint);
        return false;
    };
    std::string h;
    std::string rest;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        // close == 1 means "[]", which has nothing between the brackets.
        if (close == std::string::npos || close == 1)
            return refuse(" (an IPv6 address goes in brackets: [::1]:8090)");
        h = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        // After "]" only ":PORT" or nothing may follow, so "[::1]x" is refused.
        if (!rest.empty() && rest.front() != ':')
            return refuse("");
    } else {
        if (text.find("://") != std::string::npos)
            return refuse(" (no scheme: the address alone)");
        auto colon = text.find(':');
        h = text.substr(0, colon);
        if (colon != std::string::npos)
            rest = text.substr(colon);
        // A second colon means an IPv6 address without brackets. Checking from index 1 skips the
        // colon that starts rest.
        if (rest.find(':', 1) != std::string::npos)
            return refuse(" (an IPv6 address goes in brackets: [::1]:8090)");
    }
    if (h.empty())
        return refuse("");
    // Colons can only get here from inside brackets. Any other character, such as "/" or a space,
    // is refused.
    for (char c : h) {
        auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '.' || c == '-' || c == ':'))
            return refuse("");
    }
    // p starts from the current port, so a host alone keeps it. "host:" passes an empty text to
    // parsePort and is refused as not a number. host and port are written together, and only when
    // both are good.
    uint16_t p = port;
    if (!rest.empty() && !parsePort(rest.substr(1), p, why))
        return false;
    host = h;
    port = p;
    return true;
}

bool AppSettings::readSettingsText(const std::string& text, std::string* error, const std::filesystem::path& folder) {
    // The settings are changed on a copy that replaces *this only once every line and the position
    // check have passed, so a refused file leaves them as they were.
    const std::filesystem::path base = folder.empty() ? workingFolder() : folder;
    AppSettings changed = *this;
    // A byte-order mark some editors put first is no part of the first key.
    std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Lines are counted from 1, including blank and comment lines, so messages match the line
        // numbers an editor shows.
        ++number;
        line = trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        // Only the first "=" splits, so a value may itself contain "=". A "#" after a value is
        // part of the value: "app-server = a:1 # x" is refused because "1 # x" is not a port.
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            if (error)
                *error = fmt::format("line {}: expected \"key = value\"", number);
            return false;
        }
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        // A key given twice is not refused; the later line's setter overwrites the earlier value.
        auto it = settingKeys().find(key);
        if (it == settingKeys().end()) {
            if (error)
                *error = fmt::format("line {}: unknown setting \"{}\"", number, key);
            return false;
        }
        // The value itself is repeated only by the setters that know it is no secret.
        std::string why;
        if (!it->second(changed, value, base, &why)) {
            if (error)
                *error = why.empty() ? fmt::format("line {}: bad value for \"{}\"", number, key)
                                     : fmt::format("line {}: {}: {}", number, key, why);
            return false;
        }
    }
    // The check runs on the combined result, including values that were already set before this
    // text, so one of the pair cannot be left standing alone.
    if (changed.latitude.has_value() != changed.longitude.has_value()) {
        if (error)
            *error =
                fmt::format("{} is given without {}: a position takes both",
                            changed.latitude ? "latitude" : "longitude", changed.latitude ? "longitude" : "latitude");
        return false;
    }
    *this = std::move(changed);
    return true;
}

// Any entry already at the path counts as done, without a check that it is a regular file. A
// missing folder is made, and the folder where the file goes is then limited to its owner.
bool AppSettings::ensureSettingsFile(const std::filesystem::path& file, std::string* why) {
    std::error_code ec;
    if (std::filesystem::exists(file, ec))
        return true;
    if (!std::filesystem::is_directory(file.parent_path(), ec)) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            if (why)
                *why = fmt::format("cannot make {}: {}", file.parent_path().string(), ec.message());
            return false;
        }
        ::chmod(file.parent_path().c_str(), 0700);
    }
    // O_EXCL creates the file only if it does not exist. A file that appears between the check
    // above and this call gives EEXIST and is left as it is, counted as made. The new file is
    // readable by its owner only.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return true;
        if (why)
            *why = fmt::format("cannot make {}: {}", file.string(), std::strerror(errno));
        return false;
    }
    const std::string text =
        "# OmbraTV settings: one \"key = value\" a line; a line starting with \"#\" is skipped.\n"
        "# They are read at the start of a run; options on the command line win over them.\n"
        "#\n"
        "# Where you are, for the map of nearby viewers (degrees; both or neither):\n"
        "# latitude = 39.909\n"
        "# longitude = 116.397\n"
        "#\n"
        "# The servers (HOST:PORT):\n"
        "# app-server = app.example:8090\n"
        "# stream-server = live.example:10009\n"
        "#\n"
        "# Folders (\"~/\" is your home folder; another relative one starts from this file's folder):\n"
        "# data-dir = ~/.local/share/ombratv\n"
        "# cache-dir = ~/.cache/ombratv\n";
    // One write of the whole text; a shorter write counts as a failure.
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (!ok && why)
        *why = fmt::format("cannot write {}: {}", file.string(), std::strerror(errno));
    ::close(fd);
    return ok;
}

bool AppSettings::readSettingsFile(const std::filesystem::path& file, std::string* error, bool required) {
    std::string bytes;
    std::string problem = readProblem(file, &bytes);
    // A missing file that was not asked for by name leaves the settings unchanged. Any other
    // problem is an error, even for the default file.
    if (problem == "no such file" && !required)
        return true;
    if (!problem.empty()) {
        if (error)
            *error = fmt::format("cannot read {}: {}", file.string(), problem);
        return false;
    }
    std::string why;
    std::error_code ec;
    // The file's own absolute folder becomes the base, so a relative data-dir in the file is
    // resolved from where the file lies.
    if (!readSettingsText(bytes, &why, std::filesystem::absolute(file, ec).parent_path())) {
        if (error)
            *error = fmt::format("{}: {}", file.string(), why);
        return false;
    }
    return true;
}

bool AppSettings::parseTouch(const std::string& text, ScriptedTouch::Kind kind, ScriptedTouch& out) {
    auto at = text.find('@');
    if (at == std::string::npos)
        return false;
    ScriptedTouch t;
    t.kind = kind;
    if (!parseSeconds(text.substr(at + 1), t.at))
        return false;
    std::vector<double> numbers;
    std::stringstream points(text.substr(0, at));
    std::string piece;
    while (std::getline(points, piece, ',')) {
        double v = 0;
        if (!parseSeconds(trim(piece), v))
            return false;
        numbers.push_back(v);
    }
    // A tap takes exactly two numbers and a pan four. Like the seconds, they go through
    // parseSeconds, so a negative coordinate is refused.
    const size_t wanted = kind == ScriptedTouch::Kind::Tap ? 2 : 4;
    if (numbers.size() != wanted)
        return false;
    t.x = numbers[0];
    t.y = numbers[1];
    if (wanted == 4) {
        t.toX = numbers[2];
        t.toY = numbers[3];
    }
    out = t;
    return true;
}

AppSettings::Parse AppSettings::fromCommandLine(const std::vector<std::string>& args, AppSettings& out,
                                                std::string* error) {
    auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return Parse::Error;
    };
    const std::string hint = " (ombratv --help lists the options)";
    // Paths given here start from the working folder.
    const std::filesystem::path here = workingFolder();
    std::string why;
    // The settings file comes first, so find out which one is meant before reading any option.
    std::filesystem::path file = defaultSettingsFile();
    bool named = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h")
            return Parse::Help;
        if (args[i] == "--config") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return fail("--config needs a file" + hint);
            if (!absolutePath(args[++i], here, file, &why))
                return fail("--config: " + why);
            named = true;
        }
    }
    // Layer order: defaults, then the file, then the options below, so an option wins over the
    // file.
    AppSettings s = defaults();
    // Caches belong in the user's cache folder, unless the settings or an option say otherwise.
    s.cacheDir = defaultCacheDir();
    // named makes a missing file an error only when --config gave it.
    if (!s.readSettingsFile(file, &why, named))
        return fail(why);
    s.settingsFile = file;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // The --config option and its value were handled in the first pass, so both are skipped
        // here.
        if (a == "--config") {
            ++i;
            continue;
        }
        // --headless and --window cancel each other; whichever comes last holds.
        if (a == "--headless") {
            s.headless = true;
            s.window = false;
            continue;
        }
        if (a == "--window") {
            s.window = true;
            s.headless = false;
            continue;
        }
        static const char* const valued[] = {"--size",      "--scale", "--app-server", "--stream-server", "--data-dir",
                                             "--cache-dir", "--tap",   "--pan",        "--screenshot",    "--after"};
        if (std::find(std::begin(valued), std::end(valued), a) == std::end(valued))
            return fail("unknown option " + shown(a) + hint);
        if (i + 1 >= args.size())
            return fail(a + " needs a value" + hint);
        // The next argument is taken as the value even if it looks like an option: "--size
        // --headless" is refused as not WIDTHxHEIGHT.
        v = args[++i];
        // Every refusal names the option and says what was wrong with its value.
        auto refuse = [&](const std::string& reason) { return fail(a + ": " + reason); };
        if (a == "--size") {
            double w = 0, h = 0;
            auto x = v.find('x');
            // Example: "375x667" gives a width of 375 and a height of 667. Each side must be from
            // 100 to 4000 points.
            if (x == std::string::npos || !parseNumber(v.substr(0, x), w) || !parseNumber(v.substr(x + 1), h))
                return refuse("WIDTHxHEIGHT expected, got " + shown(v));
            if (!(w >= 100 && w <= 4000) || !(h >= 100 && h <= 4000))
                return refuse(fmt::format("{} is outside 100-4000 points a side", v));
            s.screenWidth = w;
            s.screenHeight = h;
        } else if (a == "--scale") {
            double k = 0;
            if (!parseNumber(v, k))
                return refuse("a number expected, got " + shown(v));
            if (!(k >= 0.5 && k <= 4))
                return refuse(fmt::format("{} is outside 0.5-4", v));
            s.screenScale = k;
        } else if (a == "--app-server" || a == "--stream-server" || a == "--data-dir" || a == "--cache-dir") {
            // Dropping "--" finds the setter the file uses for the same key, with the working
            // folder as base.
            if (!settingKeys().at(a.substr(2))(s, v, here, &why))
                return refuse(why);
        } else if (a == "--tap" || a == "--pan") {
            ScriptedTouch t;
            auto kind = a == "--tap" ? ScriptedTouch::Kind::Tap : ScriptedTouch::Kind::Pan;
            if (!parseTouch(v, kind, t))
                return refuse(fmt::format("{} expected (points, seconds after the start), got {}",
                                          kind == ScriptedTouch::Kind::Tap ? "X,Y@SECONDS" : "X1,Y1,X2,Y2@SECONDS",
                                          shown(v)));
            // Touches are appended in the order the options are given.
            s.touches.push_back(t);
        } else if (a == "--screenshot") {
            if (v.empty())
                return refuse("a file expected, got nothing");
            std::filesystem::path shot;
            if (!absolutePath(v, here, shot, &why))
                return refuse(why);
            // The screenshot target is checked now, so a path that cannot be written fails before
            // the run instead of at the moment of the shot.
            std::string problem = writeTargetProblem(shot);
            if (!problem.empty())
                return refuse(problem);
            s.screenshot = shot;
        } else if (a == "--after") {
            // parseSeconds writes screenshotAfter only on success, so a refusal leaves the default
            // in place.
            if (!parseSeconds(v, s.screenshotAfter))
                return refuse(secondsProblem(v));
        }
    }
    // The screen is a phone's, held upright: a pop-up as tall as a portrait screen would have its close button
    // off a landscape one. The picture drawn on every change is bounded per side.
    if (s.screenWidth > s.screenHeight)
        return fail(fmt::format("--size: {}x{} is wider than tall (the screen stands upright: HEIGHT at least WIDTH)",
                                s.screenWidth, s.screenHeight));
    const double scale = s.screenScale.value_or(ui::Screen::kDefaultScale);
    // Only the height is checked, because the check above has already made it at least as large as
    // the width. Example: 2000 points at scale 4 is 8000 pixels tall.
    if (s.screenHeight * scale > kMaxPixelsASide)
        return fail(fmt::format("--size {}x{} at scale {} is a picture of {}x{} pixels, more than {} a side",
                                s.screenWidth, s.screenHeight, scale, std::ceil(s.screenWidth * scale),
                                std::ceil(s.screenHeight * scale), kMaxPixelsASide));
    // out is written only on Run, so after Help or Error the caller's settings are unchanged.
    out = std::move(s);
    return Parse::Run;
}

std::string AppSettings::usage() {
    // The defaults are read at call time, so the folders shown follow the current HOME and XDG
    // variables. The cache folder is shown through defaultCacheDir because defaults() leaves it
    // empty.
    AppSettings d = defaults();
    return fmt::format(
        "Usage: ombratv [options]\n"
        "\n"
        "Starts the OmbraTV application on the main loop.\n"
        "\n"
        "Options:\n"
        "  --app-server HOST[:PORT]     the application server (default {}:{})\n"
        "  --stream-server HOST[:PORT]  the stream server (default {}:{})\n"
        "  --data-dir DIR               the application's data folder (default {})\n"
        "  --cache-dir DIR              the folder for cached lists and pictures (default {})\n"
        "  --config FILE                the settings file (default {})\n"
        "  --headless                   run without a window\n"
        "  --window                     open a window even when no display is announced\n"
        "                               (by default a window opens when DISPLAY or WAYLAND_DISPLAY is set)\n"
        "  --size WIDTHxHEIGHT          the screen in points (default 375x667)\n"
        "  --scale N                    pixels per point (default: in a window, the largest of 2, 1.5 and 1\n"
        "                               at which the whole window fits the display; without one, 2)\n"
        "  --screenshot FILE            write a PNG of the key window ...\n"
        "  --after SECONDS              ... this long after the start (default {})\n"
        "  --tap X,Y@SECONDS            touch the screen at X,Y (points) this long after the start\n"
        "  --pan X1,Y1,X2,Y2@SECONDS    drag a finger from X1,Y1 to X2,Y2 this long after the start\n"
        "  -h, --help                   show this text\n"
        "\n"
        "Touches and the screenshot run in the order of their times, each at its time or later, once the\n"
        "screen is at rest (no request, picture, layout, animation or change of screens under way; at most\n"
        "{} seconds late on that account); one that runs late moves the later ones by as much.\n"
        "The settings file holds lines \"key = value\" with the keys app-server, stream-server, data-dir,\n"
        "cache-dir, protocol-key, latitude and longitude (where the map puts you), share-app-key, wechat-app-id,\n"
        "wechat-app-secret, qq-app-id, qq-app-key, weibo-app-key, weibo-app-secret, weibo-redirect-uri,\n"
        "push-app-key, map-key and store-id. Options win over the file. The map's \"设置\" opens it (made when\n"
        "missing) with the desktop's opener.\n"
        "In the file a folder starting with \"~/\" is in the home folder and any other relative one is taken\n"
        "from the file's own folder; in an option a relative path is taken from the working folder.\n"
        "Headless, the application runs until it is stopped (SIGINT or SIGTERM).\n",
        d.appServerHost, d.appServerPort, d.streamHost, d.streamPort, d.dataDir.string(), defaultCacheDir().string(),
        defaultSettingsFile().string(), d.screenshotAfter, ScriptedInput::kLongestWaitSeconds);
}
