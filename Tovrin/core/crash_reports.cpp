/*
 * Copies a crash report's folder and header into static storage at install time, then writes one
 * report file from inside the signal handler. installCrashReportHandler fills g_prepared before it
 * registers handleCrash, so a signal arriving right after registration finds complete data. The
 * handler builds the file name in a stack buffer, formats numbers with the small helpers here and
 * writes through a raw descriptor. crashReportsFolder and crashReportHeader run in ordinary code
 * and produce values suited to the installer's two arguments.
 */
#include "Tovrin/core/crash_reports.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tovrin {

namespace {

constexpr std::size_t kBufferSize = 4096;
constexpr int kMaximumFrames = 64;
constexpr std::array kSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the handler reads, prepared before any crash.
struct Prepared {
    char folder[kBufferSize] = {};
    std::size_t folderLength = 0;
    char header[kBufferSize] = {};
    std::size_t headerLength = 0;
};
Prepared g_prepared;
// Static memory for the handler to run on, since the crashed thread's own stack may be exhausted.
char g_alternateStack[64 * 1024];

void copyInto(char* buffer, std::size_t& length, const std::string& text) {
    length = std::min(text.size(), kBufferSize - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// A write may accept only part of the text, so the loop advances by what was taken and retries
// after EINTR. Any other failure ends it quietly and leaves a shorter report.
void writeAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

// Decimal digits of a non-negative number into buffer; returns the length.
std::size_t formatDecimal(char* buffer, unsigned long long value) {
    // Remainders come lowest digit first, so 407 is gathered as 7, 0, 4 and copied out reversed.
    // The do loop gives 0 its one digit, and the 20 digits of the largest 64-bit value fit. No
    // terminator is written.
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && count < sizeof digits);
    for (std::size_t i = 0; i < count; ++i) buffer[i] = digits[count - 1 - i];
    return count;
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// mkdir of the folder and each missing parent, in place on a copy.
void makeFolder(char* path, std::size_t length) {
    // Starting at 1 skips the root slash: "/a/b" is cut at 2 and then at 4, so "/a" is made before
    // "/a/b". Results are ignored because existing folders also report an error.
    for (std::size_t i = 1; i <= length; ++i) {
        if (i < length && path[i] != '/') continue;
        const char kept = path[i];
        path[i] = '\0';
        ::mkdir(path, 0700);
        path[i] = kept;
    }
}

void handleCrash(int signal) {
    const int savedErrno = errno;
    // The 64 spare bytes cover what follows the longest folder: 8 for the prefix, up to 20 for
    // each number, 1 for the dash and 7 for the suffix with its terminator, 56 in all.
    char path[kBufferSize + 64];
    std::memcpy(path, g_prepared.folder, g_prepared.folderLength + 1);
    makeFolder(path, g_prepared.folderLength);

    std::size_t at = g_prepared.folderLength;
    const char prefix[] = "/tovrin-";
    std::memcpy(path + at, prefix, sizeof prefix - 1);
    at += sizeof prefix - 1;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    at += formatDecimal(path + at, static_cast<unsigned long long>(now.tv_sec));
    path[at++] = '-';
    at += formatDecimal(path + at, static_cast<unsigned long long>(::getpid()));
    const char suffix[] = ".crash";
    std::memcpy(path + at, suffix, sizeof suffix);

    // O_EXCL leaves an existing file of this name untouched. If open fails, the report is skipped
    // and the signal still gets its default action.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeAll(fd, g_prepared.header, g_prepared.headerLength);
        char number[24];
        writeText(fd, "Signal: ");
        writeText(fd, signalName(signal));
        writeText(fd, " (");
        writeAll(fd, number, formatDecimal(number, static_cast<unsigned long long>(signal)));
        writeText(fd, ")\nTime: ");
        writeAll(fd, number, formatDecimal(number, static_cast<unsigned long long>(now.tv_sec)));
        writeText(fd, "\nProcess: ");
        writeAll(fd, number, formatDecimal(number, static_cast<unsigned long long>(::getpid())));
        writeText(fd, "\nFrames:\n");
        void* frames[kMaximumFrames];
        const int count = ::backtrace(frames, kMaximumFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }

    // The signal stays blocked while its handler runs, so the raise below is pending until the
    // handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    errno = savedErrno;
    ::raise(signal);
}

}  // namespace

std::filesystem::path crashReportsFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative or empty value is ignored and the home folder is used instead.
    if (state && *state == '/') return std::filesystem::path(state) / "Tovrin" / "CrashReports";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/") / ".local" / "state" / "Tovrin" / "CrashReports";
}

std::string crashReportHeader(const std::string& version, const std::string& build, const std::string& commit) {
    std::string header = "Tovrin crash report\nVersion: " + version + "\nBuild: " + build + "\n";
    if (!commit.empty()) header += "Commit: " + commit + "\n";
    return header;
}

void installCrashReportHandler(const std::filesystem::path& folder, const std::string& header) {
    copyInto(g_prepared.folder, g_prepared.folderLength, folder.lexically_normal().string());
    // Normalising keeps a trailing slash, so "/a/b/" is trimmed to "/a/b"; a lone "/" stays.
    while (g_prepared.folderLength > 1 && g_prepared.folder[g_prepared.folderLength - 1] == '/')
        g_prepared.folder[--g_prepared.folderLength] = '\0';
    copyInto(g_prepared.header, g_prepared.headerLength, header);
    // The first backtrace loads the unwinder, which a handler must not do.
    void* frames[2];
    ::backtrace(frames, 2);

    stack_t stack {};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);  // a stack overflow still gets its report

    struct sigaction action {};
    action.sa_handler = handleCrash;
    action.sa_flags = SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace tovrin
