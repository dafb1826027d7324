#pragma once
// The process's C locale (what strtod and printf follow) set to German, with
// its decimal comma, for a scope and restored after. A machine with only C
// and C.UTF-8 installed gets the locale compiled once per process by
// localedef (package "locales") into a temporary folder that LOCPATH names
// while it loads, so the test runs everywhere.
//
//   test::CommaDecimalLocale german;
//   ASSERT_TRUE(german.active()) << german.failure();
//   // std::strtod("1.5") now stops at the point; std::localeconv()->decimal_point is ","
//
// Not thread-safe: the locale is the whole process's.

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tovrin::test {

class CommaDecimalLocale {
public:
    static constexpr const char* kName = "de_DE.UTF-8";

    CommaDecimalLocale() : m_saved(std::setlocale(LC_ALL, nullptr)) {
        if (!std::setlocale(LC_ALL, kName)) {
            const std::optional<std::filesystem::path> folder = compiledFolder();
            if (!folder) return;
            // LOCPATH only for this call: children that inherit it, and
            // newlocale, which leaks its search path, never see it.
            ScopedEnvironment path("LOCPATH", folder->string());
            if (!std::setlocale(LC_ALL, kName)) {
                m_failure = std::string("setlocale refused ") + kName + " even after localedef";
                return;
            }
        }
        const std::lconv* conventions = std::localeconv();
        if (std::string(conventions->decimal_point) != ",") {
            m_failure = std::string(kName) + " has the decimal point " + conventions->decimal_point;
            return;
        }
        m_active = true;
    }
    ~CommaDecimalLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool active() const { return m_active; }
    const std::string& failure() const { return m_failure; }

private:
    // The folder the locale is compiled into once per process, or none with
    // the failure when localedef cannot make it.
    std::optional<std::filesystem::path> compiledFolder() {
        static const std::unique_ptr<TempFolder> folder = [] {
            auto made = std::make_unique<TempFolder>();
            const std::string command =
                "localedef -i de_DE -f UTF-8 '" + (made->path() / kName).string() + "' >/dev/null 2>&1";
            // localedef exits 1 for warnings alone; the compiled folder is what counts.
            (void)std::system(command.c_str());
            return made;
        }();
        if (!std::filesystem::exists(folder->path() / kName / "LC_NUMERIC")) {
            m_failure = std::string("localedef could not compile ") + kName + " (is the package locales installed?)";
            return std::nullopt;
        }
        return folder->path();
    }

    std::string m_saved;
    bool m_active = false;
    std::string m_failure;
};

}  // namespace tovrin::test
