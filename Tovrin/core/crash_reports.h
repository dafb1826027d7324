#pragma once
// Tovrin's own crash reports: a folder of short text reports, one per crash,
// written from a signal handler the application installs at start.
//
//   installCrashReportHandler(crashReportsFolder(), "Version: 1.2\nBuild: 45\n");
//
// The handler covers SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. It uses
// only async-signal-safe calls on what was prepared here (paths, the header,
// the backtrace library loaded), allocates nothing, then restores the
// default action and raises the signal again so a core dump still follows.

#include <filesystem>
#include <string>

namespace tovrin {

// "$XDG_STATE_HOME/Tovrin/CrashReports", else "~/.local/state/Tovrin/CrashReports".
// Not created: it exists once a crash was recorded.
std::filesystem::path crashReportsFolder();

// The report's first lines for a build: product, version, build and commit.
std::string crashReportHeader(const std::string& version, const std::string& build, const std::string& commit);

// Installs the handler once per process; a second call replaces what it writes.
// The folder and the header must fit the handler's fixed buffers (4 KiB each);
// longer ones are cut.
void installCrashReportHandler(const std::filesystem::path& folder, const std::string& header);

}  // namespace tovrin
