#include "app/AppSettings.h"

#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "core/net/OrvServerSettings.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

std::filesystem::path home() {
    const char* h = std::getenv("HOME");
    return h && *h ? std::filesystem::path(h) : std::filesystem::current_path();
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback under the home folder.
std::filesystem::path xdgDir(const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    if (v && *v && std::filesystem::path(v).is_absolute())
        return std::filesystem::path(v);
    return home() / fallback;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool parsePort(const std::string& text, uint16_t& port) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool parseSeconds(const std::string& text, double& out) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0)
        return false;
    out = v;
    return true;
}

// Setting one key from its text; false when the value is not good for it.
using Setter = std::function<bool(AppSettings&, const std::string&)>;

const std::map<std::string, Setter>& settingKeys() {
    static const std::map<std::string, Setter> keys = [] {
        std::map<std::string, Setter> k;
        k["app-server"] = [](AppSettings& s, const std::string& v) {
            return AppSettings::parseServer(v, s.appServerHost, s.appServerPort);
        };
        k["stream-server"] = [](AppSettings& s, const std::string& v) {
            return AppSettings::parseServer(v, s.streamHost, s.streamPort);
        };
        k["data-dir"] = [](AppSettings& s, const std::string& v) {
            if (v.empty())
                return false;
            s.dataDir = v;
            return true;
        };
        k["protocol-key"] = [](AppSettings& s, const std::string& v) {
            if (v.empty())
                return false;
            s.protocolKey = v;
            return true;
        };
        auto text = [](std::string ServiceKeys::*member) {
            return [member](AppSettings& s, const std::string& v) {
                s.keys.*member = v;
                return true;
            };
        };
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

} // namespace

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
    return xdgDir("XDG_CONFIG_HOME", ".config") / "ombratv";
}

std::filesystem::path AppSettings::defaultSettingsFile() {
    return configDir() / "ombratv.conf";
}

std::filesystem::path AppSettings::defaultDataDir() {
    return xdgDir("XDG_DATA_HOME", ".local/share") / "ombratv";
}

bool AppSettings::parseServer(const std::string& text, std::string& host, uint16_t& port) {
    std::string h;
    std::string rest;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string::npos || close == 1)
            return false;
        h = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return false;
    } else {
        auto colon = text.find(':');
        h = text.substr(0, colon);
        if (colon != std::string::npos)
            rest = text.substr(colon);
    }
    if (h.empty())
        return false;
    for (char c : h) {
        auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '.' || c == '-' || c == ':'))
            return false;
    }
    uint16_t p = port;
    if (!rest.empty() && !parsePort(rest.substr(1), p))
        return false;
    host = h;
    port = p;
    return true;
}

bool AppSettings::readSettingsText(const std::string& text, std::string* error) {
    AppSettings changed = *this;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            if (error)
                *error = fmt::format("line {}: expected \"key = value\"", number);
            return false;
        }
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        auto it = settingKeys().find(key);
        if (it == settingKeys().end()) {
            if (error)
                *error = fmt::format("line {}: unknown setting \"{}\"", number, key);
            return false;
        }
        // The value is not repeated: it may be a key.
        if (!it->second(changed, value)) {
            if (error)
                *error = fmt::format("line {}: bad value for \"{}\"", number, key);
            return false;
        }
    }
    *this = std::move(changed);
    return true;
}

bool AppSettings::readSettingsFile(const std::filesystem::path& file, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return true;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error)
            *error = fmt::format("cannot read {}", file.string());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    if (!readSettingsText(text.str(), &why)) {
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
    // The settings file comes first, so find out which one is meant before reading any option.
    std::filesystem::path file = defaultSettingsFile();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h")
            return Parse::Help;
        if (args[i] == "--config") {
            if (i + 1 >= args.size())
                return fail("--config needs a file");
            file = args[i + 1];
        }
    }
    AppSettings s = defaults();
    std::string why;
    if (!s.readSettingsFile(file, &why))
        return fail(why);

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--config") {
            ++i;
        } else if (a == "--headless") {
            s.headless = true;
            s.window = false;
        } else if (a == "--window") {
            s.window = true;
            s.headless = false;
        } else if (a == "--size") {
            double w = 0, h = 0;
            char extra = 0;
            if (!value(v) || std::sscanf(v.c_str(), "%lfx%lf%c", &w, &h, &extra) != 2 || !(w >= 100 && w <= 4000) ||
                !(h >= 100 && h <= 4000))
                return fail("--size needs WIDTHxHEIGHT in points (100 to 4000)");
            s.screenWidth = w;
            s.screenHeight = h;
        } else if (a == "--scale") {
            double k = 0;
            char extra = 0;
            if (!value(v) || std::sscanf(v.c_str(), "%lf%c", &k, &extra) != 1 || !(k >= 0.5 && k <= 4))
                return fail("--scale needs a number from 0.5 to 4");
            s.screenScale = k;
        } else if (a == "--app-server" || a == "--stream-server" || a == "--data-dir") {
            if (!value(v))
                return fail(a + " needs a value");
            if (!settingKeys().at(a.substr(2))(s, v))
                return fail("bad value for " + a);
        } else if (a == "--tap" || a == "--pan") {
            ScriptedTouch t;
            auto kind = a == "--tap" ? ScriptedTouch::Kind::Tap : ScriptedTouch::Kind::Pan;
            if (!value(v) || !parseTouch(v, kind, t))
                return fail(a +
                            (kind == ScriptedTouch::Kind::Tap ? " needs X,Y@SECONDS" : " needs X1,Y1,X2,Y2@SECONDS"));
            s.touches.push_back(t);
        } else if (a == "--screenshot") {
            if (!value(v) || v.empty())
                return fail("--screenshot needs a file");
            s.screenshot = std::filesystem::path(v);
        } else if (a == "--after") {
            if (!value(v) || !parseSeconds(v, s.screenshotAfter))
                return fail("--after needs a number of seconds");
        } else {
            return fail("unknown option " + a);
        }
    }
    out = std::move(s);
    return Parse::Run;
}

std::string AppSettings::usage() {
    AppSettings d = defaults();
    return fmt::format(
        "Usage: ombratv [options]\n"
        "\n"
        "Starts the OmbraTV application on the main loop.\n"
        "\n"
        "Options:\n"
        "  --app-server HOST[:PORT]     the application server (default port {})\n"
        "  --stream-server HOST[:PORT]  the stream server (default port {})\n"
        "  --data-dir DIR               the application's data folder (default {})\n"
        "  --config FILE                the settings file (default {})\n"
        "  --headless                   run without a window\n"
        "  --window                     open a window even when no display is announced\n"
        "                               (by default a window opens when DISPLAY or WAYLAND_DISPLAY is set)\n"
        "  --size WIDTHxHEIGHT          the screen in points (default 375x667)\n"
        "  --scale N                    pixels per point in the window (default: the largest of 2, 1.5\n"
        "                               and 1 at which the whole window fits the display)\n"
        "  --screenshot FILE            write a PNG of the key window ...\n"
        "  --after SECONDS              ... this long after the start (default {})\n"
        "  --tap X,Y@SECONDS            touch the screen at X,Y (points) this long after the start\n"
        "  --pan X1,Y1,X2,Y2@SECONDS    drag a finger from X1,Y1 to X2,Y2 this long after the start\n"
        "  -h, --help                   show this text\n"
        "\n"
        "The settings file holds lines \"key = value\" with the keys app-server, stream-server, data-dir,\n"
        "protocol-key, share-app-key, wechat-app-id, wechat-app-secret, qq-app-id, qq-app-key, weibo-app-key,\n"
        "weibo-app-secret, weibo-redirect-uri, push-app-key, map-key and store-id. Options win over the file.\n"
        "Headless, the application runs until it is stopped (SIGINT or SIGTERM).\n",
        d.appServerPort, d.streamPort, d.dataDir.string(), defaultSettingsFile().string(), d.screenshotAfter);
}
