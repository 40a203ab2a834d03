#pragma once

// nginx as a plain reverse proxy in front of one upstream on loopback, for benchmarks that set a server of ours
// beside it. It runs as a child of this process (not as a daemon) with a temporary prefix holding its own
// configuration, pid file, logs and temporary folders, one worker process, on a free loopback port, and is pinned
// to the given CPUs. Nothing is installed: where no nginx binary is found, start() says so.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class NginxProxy {
public:
    NginxProxy() = default;
    ~NginxProxy() { stop(); }
    NginxProxy(const NginxProxy&) = delete;
    NginxProxy& operator=(const NginxProxy&) = delete;

    // The nginx binary on the PATH or in the system folders; empty when there is none.
    static std::string binary() {
        std::vector<std::string> folders;
        if (const char* path = std::getenv("PATH")) {
            std::stringstream list(path);
            std::string folder;
            while (std::getline(list, folder, ':'))
                if (!folder.empty())
                    folders.push_back(folder);
        }
        for (const char* folder : {"/usr/sbin", "/usr/local/sbin", "/sbin"})
            folders.emplace_back(folder);
        for (const auto& folder : folders) {
            std::string candidate = folder + "/nginx";
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return {};
    }

    // Starts nginx proxying every path to 127.0.0.1:upstreamPort over kept connections; the port it listens on,
    // or 0 with the reason in *error.
    uint16_t start(uint16_t upstreamPort, const cpu_set_t& cpus, std::string* error) {
        stop();
        std::string nginx = binary();
        if (nginx.empty()) {
            *error = "nginx is not installed (Debian: apt-get install nginx-light)";
            return 0;
        }
        char pattern[] = "/tmp/ombra-nginx.XXXXXX";
        if (!::mkdtemp(pattern)) {
            *error = "no temporary folder";
            return 0;
        }
        prefix_ = pattern;
        // The port is chosen free by the system and handed over; another program may take it in between, so a
        // start that does not come up is tried again on a new one.
        for (int attempt = 0; attempt < 3; ++attempt) {
            uint16_t port = freeLoopbackPort();
            if (port == 0)
                continue;
            writeConfig(port, upstreamPort);
            pid_ = ::fork();
            if (pid_ < 0) {
                *error = "fork failed";
                return 0;
            }
            if (pid_ == 0) {
                ::sched_setaffinity(0, sizeof cpus, &cpus);
                std::string conf = prefix_ + "/nginx.conf", log = prefix_ + "/error.log";
                ::execl(nginx.c_str(), nginx.c_str(), "-p", prefix_.c_str(), "-c", conf.c_str(), "-e", log.c_str(),
                        static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (waitUntilListening(port))
                return port_ = port;
            stop(false);
        }
        *error = "nginx did not start: " + lastLogLine();
        std::filesystem::remove_all(prefix_);
        prefix_.clear();
        return 0;
    }

    // Stops nginx and waits for it; the temporary prefix goes too.
    void stop() { stop(true); }

    uint16_t port() const { return port_; }

    // CPU seconds nginx's processes have used so far (the master and its workers).
    double cpuSeconds() const {
        if (pid_ <= 0)
            return 0;
        double total = processCpuSeconds(pid_);
        for (int child : children(pid_))
            total += processCpuSeconds(child);
        return total;
    }

    // User and system CPU seconds of a process or thread, from its stat file ("/proc/PID/stat" or
    // "/proc/self/task/TID/stat").
    static double statCpuSeconds(const std::string& path) {
        std::ifstream stat(path);
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');
        if (close == std::string::npos)
            return 0;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        // utime and stime are the 14th and 15th fields; the text after ')' starts at the 3rd.
        for (int i = 3; i < 14 && fields >> field; ++i) {
        }
        unsigned long long user = 0, system = 0;
        fields >> user >> system;
        return double(user + system) / double(::sysconf(_SC_CLK_TCK));
    }

private:
    static uint16_t freeLoopbackPort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return 0;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = 0;
        inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        socklen_t length = sizeof sa;
        uint16_t port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) == 0)
            port = ntohs(sa.sin_port);
        ::close(fd);
        return port;
    }

    void writeConfig(uint16_t port, uint16_t upstreamPort) const {
        std::ofstream conf(prefix_ + "/nginx.conf");
        const std::string& p = prefix_;
        // Kept connections both ways for as many requests as a run makes: nginx otherwise closes a client's
        // connection after a thousand requests, and the benchmark's clients stay on one connection.
        conf << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
             << "pid " << p << "/nginx.pid;\nerror_log " << p << "/error.log warn;\n"
             << "events { worker_connections 1024; }\n"
             << "http {\n  access_log off;\n"
             << "  client_body_temp_path " << p << "/body;\n  proxy_temp_path " << p << "/proxy;\n"
             << "  fastcgi_temp_path " << p << "/fastcgi;\n  uwsgi_temp_path " << p << "/uwsgi;\n"
             << "  scgi_temp_path " << p << "/scgi;\n"
             << "  keepalive_requests 100000000;\n  keepalive_timeout 60s;\n"
             << "  upstream stream {\n    server 127.0.0.1:" << upstreamPort << ";\n"
             << "    keepalive 64;\n    keepalive_requests 100000000;\n  }\n"
             << "  server {\n    listen 127.0.0.1:" << port << ";\n"
             << "    location / {\n      proxy_pass http://stream;\n      proxy_http_version 1.1;\n"
             << "      proxy_set_header Connection \"\";\n    }\n  }\n}\n";
    }

    // Polls for the port once every few milliseconds, for at most five seconds, while the child lives.
    bool waitUntilListening(uint16_t port) {
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(port);
            inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
            bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
            ::close(fd);
            if (up)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void stop(bool removePrefix) {
        if (pid_ > 0) {
            // A fast shutdown: the master ends its workers and then itself.
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        port_ = 0;
        if (removePrefix && !prefix_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(prefix_, ignored);
            prefix_.clear();
        }
    }

    std::string lastLogLine() const {
        std::ifstream log(prefix_ + "/error.log");
        std::string line, last = "no message";
        while (std::getline(log, line))
            if (!line.empty())
                last = line;
        return last;
    }

    static std::vector<int> children(int parent) {
        std::vector<int> found;
        DIR* proc = ::opendir("/proc");
        if (!proc)
            return found;
        while (dirent* entry = ::readdir(proc)) {
            int pid = std::atoi(entry->d_name);
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            size_t close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream fields(text.substr(close + 2));
            std::string state;
            int ppid = 0;
            fields >> state >> ppid;
            if (ppid == parent)
                found.push_back(pid);
        }
        ::closedir(proc);
        return found;
    }

    static double processCpuSeconds(int pid) { return statCpuSeconds("/proc/" + std::to_string(pid) + "/stat"); }

    std::string prefix_;
    int pid_ = -1;
    uint16_t port_ = 0;
};
