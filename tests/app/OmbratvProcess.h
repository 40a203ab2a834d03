#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// The ombratv command as a user starts it: its own process, its own environment, its console captured in a file.
class OmbratvProcess {
public:
    // Runs the command with args; env names variables to set (a null value unsets one). stderr goes to
    // consoleFile. It starts in workingFolder when one is given, else in the test's own.
    OmbratvProcess(std::vector<std::string> args, std::vector<std::pair<std::string, const char*>> env,
                   std::filesystem::path consoleFile, const std::filesystem::path& workingFolder = {})
        : OmbratvProcess(OMBRATV_EXECUTABLE, std::move(args), env, std::move(consoleFile), false, workingFolder) {}

    // Another program of the project (the demo back end beside the command, say), both its streams in
    // consoleFile.
    OmbratvProcess(const std::filesystem::path& program, std::vector<std::string> args,
                   const std::vector<std::pair<std::string, const char*>>& env, std::filesystem::path consoleFile)
        : OmbratvProcess(program, std::move(args), env, std::move(consoleFile), true, {}) {}

private:
    OmbratvProcess(const std::filesystem::path& program, std::vector<std::string> args,
                   const std::vector<std::pair<std::string, const char*>>& env, std::filesystem::path consoleFile,
                   bool stdoutToo, const std::filesystem::path& workingFolder)
        : console_(std::move(consoleFile)) {
        args.insert(args.begin(), program.string());
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0)
                ::_exit(126);
            for (const auto& [name, value] : env) {
                if (value)
                    ::setenv(name.c_str(), value, 1);
                else
                    ::unsetenv(name.c_str());
            }
            int fd = ::open(console_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::dup2(fd, STDERR_FILENO);
            int out = stdoutToo ? fd : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (out >= 0)
                ::dup2(out, STDOUT_FILENO);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }

public:
    ~OmbratvProcess() {
        if (running())
            stop(SIGKILL);
    }
    OmbratvProcess(const OmbratvProcess&) = delete;
    OmbratvProcess& operator=(const OmbratvProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !ended_; }

    // Waits until done() holds while the command keeps running; false when the command ended first or the
    // deadline (a guard against a hang, far above any normal wait) passed.
    bool waitFor(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(60)) {
        auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            if (done())
                return true;
            if (reap(false))
                return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits for the command to end on its own; its exit status, -1 for a hang (it is then killed), -2 for a
    // signal (a crash).
    int waitForExit(std::chrono::seconds deadline = std::chrono::seconds(60)) {
        if (!waitFor([this] { return ended_; }, deadline)) {
            stop(SIGKILL);
            return -1;
        }
        return exitStatus();
    }

    // Stops the command as a user would (SIGTERM) and waits for it; its exit status as waitForExit gives it.
    int stop(int sig = SIGTERM) {
        if (running()) {
            ::kill(pid_, sig);
            reap(true);
        }
        return exitStatus();
    }

    std::string console() const {
        std::ifstream in(console_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    bool reap(bool block) {
        if (ended_)
            return true;
        if (pid_ <= 0)
            return false;
        if (::waitpid(pid_, &status_, block ? 0 : WNOHANG) == pid_)
            ended_ = true;
        return ended_;
    }
    int exitStatus() const {
        if (!ended_)
            return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
    }

    std::filesystem::path console_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};
