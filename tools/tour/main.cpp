// The scripted tour: starts the application in this process, walks every screen with the touch simulator, and
// writes one picture per step and an index of them. Against the demo back end (started here unless another
// server is named) it also checks the sample data on each screen.

#include "TVPlayerSDK/TVPlayerSDKManage.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "Tour.h"
#include "TourScreen.h"
#include "TourSteps.h"
#include "app/AppDelegate.h"
#include "app/AppLauncher.h"
#include "app/AppSettings.h"
#include "core/net/OrvServerSettings.h"
#include "demo/DemoServers.h"
#include "platform/device/Device.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/store/AppFolders.h"
#include "platform/svc/LocationService.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void usage() {
    std::cout << "usage: tour [--tour] DIR [options]\n"
                 "Walks every screen of the application and writes DIR/NN-step.png and DIR/index.html.\n"
                 "  --app-server HOST:PORT     application server (default: the demo server, started here)\n"
                 "  --stream-server HOST:PORT  stream service (default: the demo stream server)\n"
                 "  --data-dir DIR             the application's data folder (default: a fresh temporary one)\n"
                 "  --claim-code CODE          the SMS code the named server accepts for the campaign's claim\n"
                 "  --only STEP,STEP           walk only these steps, in the tour's order\n"
                 "  --verbose                  the application's console lines too\n"
                 "Against another server only what does not depend on its data is checked.\n"
                 "Exits 1 when a step did not reach its screen or failed a check.\n";
}

// "host:port" with a host of letters, digits, dots and dashes.
bool hostPort(const std::string& text, std::string* host, uint16_t* port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    *host = text.substr(0, colon);
    if (host->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
        std::string::npos)
        return false;
    char* end = nullptr;
    long n = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (*end || n <= 0 || n > 65535)
        return false;
    *port = uint16_t(n);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    fs::path out;
    std::string appHost, streamHost;
    uint16_t appPort = 0, streamPort = 0;
    fs::path dataDir;
    bool verbose = false;
    std::string only; // step names, comma-separated
    std::string claimCode;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--tour") {
            out = value();
        } else if (a == "--app-server") {
            if (!hostPort(value(), &appHost, &appPort)) {
                std::cerr << "tour: --app-server wants HOST:PORT\n";
                return 2;
            }
        } else if (a == "--stream-server") {
            if (!hostPort(value(), &streamHost, &streamPort)) {
                std::cerr << "tour: --stream-server wants HOST:PORT\n";
                return 2;
            }
        } else if (a == "--claim-code") {
            claimCode = value();
        } else if (a == "--only") {
            only = value();
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--data-dir") {
            dataDir = value();
        } else if (!a.empty() && a[0] != '-' && out.empty()) {
            out = a;
        } else {
            std::cerr << "tour: bad option " << a << "\n";
            usage();
            return 2;
        }
    }
    if (out.empty()) {
        usage();
        return 2;
    }
    if (appHost.empty() != streamHost.empty()) {
        std::cerr << "tour: name both servers, or neither for the demo servers\n";
        return 2;
    }
    const bool demo = appHost.empty();

    // A fresh application unless told otherwise: a first start, as a newcomer sees it.
    bool ownDataDir = dataDir.empty();
    if (ownDataDir) {
        std::string tmpl = (fs::temp_directory_path() / "ombra-tour-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::cerr << "tour: no temporary folder\n";
            return 1;
        }
        dataDir = tmpl;
    }
    rt::setLogEnabled(verbose);
    device::Device::setLocaleIdentifier("zh_CN");
    // The tour plays video: it stands on Wi-Fi, where nobody is asked about cellular data.
    device::Device::setNetworkKind(device::NetworkKind::WiFi);
    // It stands in one place with location allowed, so the map of nearby viewers has a position to ask around.
    svc::LocationService::setFix(svc::Coordinate{39.909, 116.397});
    rt::MainLoop& loop = rt::MainLoop::instance();

    std::mutex logMutex;
    std::vector<std::string> serverLog;
    DemoServers servers;
    if (demo) {
        DemoServers::Options options;
        options.logger = [&](const std::string& line) {
            std::lock_guard lock(logMutex);
            serverLog.push_back(line);
        };
        std::string error;
        if (!servers.start(options, &error)) {
            std::cerr << "tour: " << error << "\n";
            return 1;
        }
        appHost = streamHost = "127.0.0.1";
        appPort = servers.appPort();
        streamPort = servers.streamPort();
        std::cout << "demo servers: application 127.0.0.1:" << appPort << ", streams 127.0.0.1:" << streamPort
                  << std::endl;
    }
    // The application starts as ombratv does, with these settings; the local playlist server takes a free port,
    // as the usual one may be taken on a build machine.
    AppSettings settings = AppSettings::defaults();
    settings.appServerHost = appHost;
    settings.appServerPort = appPort;
    settings.streamHost = streamHost;
    settings.streamPort = streamPort;
    settings.dataDir = dataDir;
    settings.headless = true;
    TVPlayerSDKSettings sdk = TVPlayerSDKSettings::current();
    sdk.localPort = 0;
    TVPlayerSDKSettings::install(sdk);

    int failed = 0;
    {
        TourScreen screen;
        TourContext context;
        context.launch = [&](std::string* error) { return AppLauncher::launch(settings, error); };
        context.verifyCode = demo ? servers.catalog().verifyCode() : claimCode;
        if (demo)
            context.serverLog = [&] {
                std::lock_guard lock(logMutex);
                return serverLog;
            };
        Tour tour(screen, out, demo, std::cout);
        std::vector<TourStep> steps = tourSteps(context);
        if (!only.empty()) {
            std::vector<TourStep> chosen;
            for (auto& step : steps)
                if (("," + only + ",").find("," + step.name + ",") != std::string::npos)
                    chosen.push_back(std::move(step));
            steps = std::move(chosen);
        }
        failed = steps.empty() ? 1 : tour.run(steps);
        if (steps.empty())
            std::cerr << "tour: no step is named " << only << "\n";

        // Wind down while the loop still runs: the screens go, their requests end, the local playlist server
        // stops.
        if (auto window = screen.window()) {
            if (auto root = window->rootViewController(); root && root->presentedViewController())
                root->dismissViewController(false);
            window->setRootViewController(nullptr);
        }
        AppDelegate::instance().setWindow(nullptr);
    }
    loop.runUntilIdle();
    TVPlayerSDKManage::sharedInstance().stopPlayWebServer();
    loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
    rt::GlobalQueue::instance().waitIdle(5.0);
    loop.runUntilIdle();
    servers.stop();
    if (ownDataDir) {
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }
    std::cout << (failed ? "tour: " + std::to_string(failed) + " step(s) failed" : std::string("tour: every step ok"))
              << "; pictures and index.html in " << out.string() << std::endl;
    return failed ? 1 : 0;
}
