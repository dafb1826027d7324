#pragma once
// Showing files in the desktop's file manager.
//
//   FileManagerFinderActionService finder(QDBusConnection::sessionBus());
//   finder.reveal({QUrl::fromLocalFile("/home/me/a.mp4")}, [](std::optional<FinderActionError> error) { ... });
//
// The production service asks org.freedesktop.FileManager1 (ShowItems) on the
// session bus, which every mainstream file manager implements. Main thread
// only; `done` runs on the main thread once, never from inside reveal.

#include <QDBusConnection>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

// Why a file-manager action was refused. `domain`/`code` become the failure's
// diagnostic context: our own refusals use "FinderActionError" and the case
// number, a D-Bus error its error name and Qt's error type.
struct FinderActionError {
    enum class Kind { unavailable = 1, notFolder, couldNotOpen, noItems, notFileURL };
    Kind kind = Kind::couldNotOpen;
    std::string domain = "FinderActionError";
    std::int64_t code = 0;

    static FinderActionError refusal(Kind kind);
};

class FinderActioning {
public:
    using Completion = std::function<void(std::optional<FinderActionError>)>;
    virtual ~FinderActioning() = default;
    // Shows the items selected in a file manager window.
    virtual void reveal(const std::vector<QUrl>& urls, Completion done) = 0;
};

class FileManagerFinderActionService final : public FinderActioning {
public:
    static constexpr const char* kService = "org.freedesktop.FileManager1";
    static constexpr const char* kPath = "/org/freedesktop/FileManager1";
    static constexpr const char* kInterface = "org.freedesktop.FileManager1";
    static constexpr int kCallTimeoutMs = 10000;

    explicit FileManagerFinderActionService(QDBusConnection bus);

    // Refuses an empty list, a URL that is not a local file and a file that
    // does not exist before asking the bus; a bus error is couldNotOpen.
    void reveal(const std::vector<QUrl>& urls, Completion done) override;

private:
    QDBusConnection m_bus;
};

}  // namespace tovrin
