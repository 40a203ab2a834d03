#pragma once

#include "app/ServiceKeys.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the application needs to know to start: where the application and stream servers are, where its data
// lives, its service keys, and how the process runs (headless, a picture of the screen after a while). Read
// from the settings file in the user's configuration folder, then from the command line, which wins.
struct AppSettings {
    std::string appServerHost;
    uint16_t appServerPort = 0;
    std::string streamHost;
    uint16_t streamPort = 0;
    std::string protocolKey;
    std::filesystem::path dataDir;
    // Cache files (lists and pictures, safe to lose). Empty: inside the data folder, as for the tour and tests
    // that choose a data folder of their own; the command puts them in the user's cache folder.
    std::filesystem::path cacheDir;
    ServiceKeys keys;
    // The settings file the run reads (the default one, or --config FILE); it need not exist.
    std::filesystem::path settingsFile;
    // Where the device is for the map of nearby viewers, in degrees: both or neither.
    std::optional<double> latitude, longitude;

    // A touch on the key window at a time after the start (or later, once the screen is at rest: see
    // ScriptedInput), so a headless run can be walked past a screen that waits for the user (the guide pages).
    // Points are in the screen's points.
    struct ScriptedTouch {
        enum class Kind { Tap, Pan } kind = Kind::Tap;
        double x = 0, y = 0;     // the tap, or where the pan starts
        double toX = 0, toY = 0; // where the pan ends
        double at = 0;           // seconds after the start
    };

    // Without a choice, a window opens when the desktop has a display (DISPLAY or WAYLAND_DISPLAY).
    bool headless = false;
    bool window = false;
    // The phone's screen in the window: points and pixels per point (without --scale, the largest of 2, 1.5 and
    // 1 at which the window fits the display).
    double screenWidth = 375, screenHeight = 667;
    // The largest picture of the screen, in pixels a side (points times scale).
    static constexpr double kMaxPixelsASide = 4096;
    std::optional<double> screenScale;
    std::vector<ScriptedTouch> touches;
    std::optional<std::filesystem::path> screenshot;
    double screenshotAfter = 3.0; // seconds after the start

    // The application's built-in servers and key, and the data folder in the user's data folder.
    static AppSettings defaults();

    // $XDG_CONFIG_HOME/ombratv (else ~/.config/ombratv) and the settings file in it.
    static std::filesystem::path configDir();
    static std::filesystem::path defaultSettingsFile();
    // $XDG_DATA_HOME/ombratv (else ~/.local/share/ombratv).
    static std::filesystem::path defaultDataDir();
    // $XDG_CACHE_HOME/ombratv (else ~/.cache/ombratv).
    static std::filesystem::path defaultCacheDir();

    // "host", "host:port", "[v6]" or "[v6]:port"; false, with the reason in *why ("port 70000 is outside
    // 1-65535", "HOST:PORT expected, got ..."), when it is none of these.
    static bool parseServer(const std::string& text, std::string& host, uint16_t& port, std::string* why = nullptr);

    // The data folder and the cache folder exist (they are made, owner-only, when missing) and take a file.
    // False, with "cannot write to DIR: reason" in *error, when one does not.
    bool checkFolders(std::string* error) const;

    // Lines "key = value"; blank lines and lines starting with "#" are skipped. An unknown key or a bad value is
    // an error naming the line; nothing is changed then. Folders are made absolute: a leading "~/" is the home
    // folder, another relative path starts from `folder` (the settings file's own; empty: the working folder).
    bool readSettingsText(const std::string& text, std::string* error, const std::filesystem::path& folder = {});
    // A file that cannot be read (a folder, no permission) is an error; a missing one is too when it is
    // required (named on the command line), and no error when it is only the default one.
    bool readSettingsFile(const std::filesystem::path& file, std::string* error, bool required = false);

    // The settings file as a person opens it to edit: made, owner-only, with every key described in comments,
    // when it does not exist yet. False, with the reason in *why, when it cannot be made.
    static bool ensureSettingsFile(const std::filesystem::path& file, std::string* why);

    enum class Parse { Run, Help, Error };
    // The settings file (the default one, or --config FILE), then the options, whose relative paths start from
    // the working folder. Help text for --help.
    static Parse fromCommandLine(const std::vector<std::string>& args, AppSettings& out, std::string* error);
    static std::string usage();
    // "X,Y@SECONDS" for a tap, "X1,Y1,X2,Y2@SECONDS" for a pan; false when the text is neither.
    static bool parseTouch(const std::string& text, ScriptedTouch::Kind kind, ScriptedTouch& out);
};
