// The page program: one page helper, started by the application for each page it shows, on the socket it was
// handed as descriptor 3. It holds itself to the memory it is given; the application watches its time.
#include "platform/rt/Log.h"
#include "platform/web/WebPageHelper.h"
#include "platform/web/WebPageProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBRA_PAGE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OMBRA_PAGE_SANITIZED 1
#endif

#ifdef OMBRA_PAGE_SANITIZED
#include <sanitizer/allocator_interface.h>
#endif

namespace {

size_t memoryBytes = 0;

[[noreturn]] void overMemory() {
    static const char said[] = "ombratv-page: over its memory\n";
    (void)!::write(STDERR_FILENO, said, sizeof said - 1);
    ::_exit(web::WebPageProcess::kOverMemoryStatus);
}

#ifdef OMBRA_PAGE_SANITIZED
// The sanitizer's allocator reserves terabytes of address space for its shadow, so no kernel limit on the
// address space or the data segment fits it: here every allocation is counted instead, as it is made.
std::atomic<int64_t> held{0};

void allocated(const volatile void*, size_t size) {
    if ((held += int64_t(size)) > int64_t(memoryBytes))
        overMemory();
}

void freed(const volatile void* block) {
    held -= int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(block)));
}
#else
// The data segment's pages now (private writable memory), read with calls a signal handler may make.
size_t dataBytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    // size resident shared text lib data dirty: the sixth field.
    int field = 0;
    size_t value = 0;
    for (ssize_t i = 0; i < n; ++i) {
        if (text[i] == ' ') {
            if (++field == 6)
                break;
            value = 0;
        } else if (text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + size_t(text[i] - '0');
        }
    }
    return value * size_t(::sysconf(_SC_PAGESIZE));
}

// A library that cannot have memory aborts: when the data segment is near the limit, that was the limit.
void aborted(int sig) {
    if (dataBytes() + (size_t(32) << 20) >= memoryBytes)
        overMemory();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
#endif

} // namespace

int main(int argc, char** argv) {
    pid_t parent = 0;
    double stepSeconds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--parent" && i + 1 < argc)
            parent = pid_t(std::atoll(argv[++i]));
        else if (arg == "--memory-bytes" && i + 1 < argc)
            memoryBytes = size_t(std::atoll(argv[++i]));
        else if (arg == "--step-seconds" && i + 1 < argc)
            stepSeconds = std::atof(argv[++i]);
        else if (arg == "--quiet")
            rt::setLogEnabled(false);
    }
    // The helper goes with the application, however the application ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent <= 0 || ::getppid() != parent || memoryBytes == 0 || ::fcntl(3, F_GETFD) < 0) {
        static const char said[] = "ombratv-page: started by the application only\n";
        (void)!::write(STDERR_FILENO, said, sizeof said - 1);
        return 2;
    }
    std::set_new_handler([] { overMemory(); });
#ifdef OMBRA_PAGE_SANITIZED
    __sanitizer_install_malloc_and_free_hooks(allocated, freed);
#else
    rlimit data{memoryBytes, memoryBytes};
    ::setrlimit(RLIMIT_DATA, &data);
    ::signal(SIGABRT, aborted);
    ::signal(SIGTRAP, aborted);
    ::signal(SIGSEGV, aborted);
#endif
    // The engine's fonts and tables are made while the application fetches the page.
    web::WebDocument::make("<p>a</p>", {});
    web::WebPageHelper(3, stepSeconds).serve();
    return 0;
}
