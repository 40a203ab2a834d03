#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Certificates made at test time with the openssl command: a test authority, and server certificates for a name,
// signed by it or by themselves.
class TestCertificates {
public:
    explicit TestCertificates(std::filesystem::path folder) : dir_(std::move(folder)) {
        std::filesystem::create_directories(dir_);
    }

    // The authority's certificate, made on first use.
    std::filesystem::path authority() {
        if (!std::filesystem::exists(dir_ / "ca.pem"))
            run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
                "'/CN=Ombra Test Authority' -keyout ca.key -out ca.pem");
        return dir_ / "ca.pem";
    }

    // A certificate and key for `name` (PEM files named after `label`); signed by the authority, or by itself.
    std::pair<std::filesystem::path, std::filesystem::path> server(const std::string& label, const std::string& name,
                                                                   bool byAuthority) {
        std::string cert = label + ".pem", key = label + ".key";
        if (byAuthority) {
            authority();
            std::ofstream(dir_ / (label + ".ext")) << "subjectAltName=DNS:" << name << "\n";
            run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" + name +
                "' -keyout " + key + " -out " + label + ".csr");
            run("openssl x509 -req -in " + label + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile " +
                label + ".ext -out " + cert);
        } else {
            run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" + name +
                "' -addext subjectAltName=DNS:" + name + " -keyout " + key + " -out " + cert);
        }
        return {dir_ / cert, dir_ / key};
    }

    bool ok() const { return ok_; }

private:
    void run(const std::string& command) {
        std::string line = "cd '" + dir_.string() + "' && " + command + " >/dev/null 2>&1";
        if (std::system(line.c_str()) != 0)
            ok_ = false;
    }

    std::filesystem::path dir_;
    bool ok_ = true;
};

// The files of a folder over https on 127.0.0.1 with a given certificate, served by a few lines of the python3
// command's standard library (its own process, so the test's TLS stack is not the one on trial).
class TlsFileServer {
public:
    TlsFileServer(const std::filesystem::path& folder, const std::filesystem::path& cert,
                  const std::filesystem::path& key, const std::filesystem::path& logFile)
        : log_(logFile) {
        static const char* const kServer = "import http.server, ssl, sys\n"
                                           "class Quiet(http.server.SimpleHTTPRequestHandler):\n"
                                           "    def log_message(self, *args): pass\n"
                                           "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Quiet)\n"
                                           "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                                           "context.load_cert_chain(sys.argv[1], sys.argv[2])\n"
                                           "server.socket = context.wrap_socket(server.socket, server_side=True)\n"
                                           "print('ACCEPT 127.0.0.1:%d' % server.server_address[1], flush=True)\n"
                                           "server.serve_forever()\n";
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(folder.c_str()) != 0)
                ::_exit(126);
            int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::dup2(fd, STDOUT_FILENO);
                ::dup2(fd, STDERR_FILENO);
            }
            ::execlp("python3", "python3", "-c", kServer, cert.c_str(), key.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~TlsFileServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    TlsFileServer(const TlsFileServer&) = delete;
    TlsFileServer& operator=(const TlsFileServer&) = delete;

    // The port it listens on, once it says so; 0 when it did not within a few seconds.
    uint16_t port() {
        for (int i = 0; i < 500 && port_ == 0; ++i) {
            std::ifstream in(log_);
            std::stringstream text;
            text << in.rdbuf();
            std::string said = text.str();
            auto at = said.find("ACCEPT 127.0.0.1:");
            if (at != std::string::npos && said.find('\n', at) != std::string::npos)
                port_ = uint16_t(std::atoi(said.c_str() + at + 17));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return port_;
    }

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};
