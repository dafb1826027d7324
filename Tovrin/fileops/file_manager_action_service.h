#pragma once
// Showing items in the desktop's file manager and opening folders there, with
// a precise message when it cannot be done.
//
//   FileManagerActionService fileManager(std::make_shared<SystemFileManagerWorkspace>(QDBusConnection::sessionBus()));
//   fileManager.reveal({QUrl::fromLocalFile("/home/me/a.mp4")});   // throws FileManagerActionError
//   fileManager.openFolder(QUrl::fromLocalFile("/home/me"));
//
// The service checks every URL itself (standardised first) and leaves the
// showing to its workspace. The system workspace asks the file manager
// (org.freedesktop.FileManager1 ShowItems on the session bus, which every
// mainstream file manager implements); when nobody offers that name, or the
// file manager refuses, it opens the parent folders instead. Main thread.

#include <QDBusConnection>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QDBusPendingCallWatcher;

namespace tovrin {

// Why a file-manager action was refused; what() is the text shown to the
// user. domain()/code() become the failure's diagnostic context.
class FileManagerActionError : public std::runtime_error {
public:
    enum class Kind { unavailable = 1, notFolder, couldNotOpen, noItems, notFileURL };
    explicit FileManagerActionError(Kind kind, std::string name = {});

    Kind kind() const { return m_kind; }
    const std::string& name() const { return m_name; }  // last path component of the standardised URL
    std::string domain() const { return "FinderActionError"; }
    std::int64_t code() const { return static_cast<std::int64_t>(m_kind); }

    friend bool operator==(const FileManagerActionError& a, const FileManagerActionError& b) {
        return a.m_kind == b.m_kind && a.m_name == b.m_name;
    }

private:
    Kind m_kind;
    std::string m_name;
};

// The desktop side: opening one URL, and showing items selected.
class FileManagerWorkspaceOpening {
public:
    virtual ~FileManagerWorkspaceOpening() = default;
    // Whether the desktop took the URL.
    virtual bool open(const QUrl& url) = 0;
    // Shows the items selected in a file manager window; reports nothing.
    virtual void activateFileViewer(const std::vector<QUrl>& urls) = 0;
};

// Opens a URL with the desktop's default handler; whether that could be started.
using UrlOpener = std::function<bool(const QUrl&)>;
// xdg-open, started detached: what the desktop services use on Linux, for
// processes without a GUI application.
bool openWithXdgOpen(const QUrl& url);

class SystemFileManagerWorkspace final : public FileManagerWorkspaceOpening {
public:
    static constexpr const char* kService = "org.freedesktop.FileManager1";
    static constexpr const char* kPath = "/org/freedesktop/FileManager1";
    static constexpr const char* kInterface = "org.freedesktop.FileManager1";
    static constexpr int kCallTimeoutMs = 10000;

    explicit SystemFileManagerWorkspace(QDBusConnection bus, UrlOpener opener = openWithXdgOpen);
    ~SystemFileManagerWorkspace() override;

    bool open(const QUrl& url) override;
    // One ShowItems call with the file URIs and an empty startup id when the
    // bus has (or can start) a file manager; otherwise, and when the call
    // fails, each parent folder opened once, in order.
    void activateFileViewer(const std::vector<QUrl>& urls) override;

    // Waits for the answers of the calls in flight, handling them; for tools
    // that exit right after revealing.
    void waitForReplies();

private:
    QDBusConnection m_bus;
    UrlOpener m_opener;
    QList<QPointer<QDBusPendingCallWatcher>> m_inFlight;
};

class FileManagerActioning {
public:
    virtual ~FileManagerActioning() = default;
    // Shows the items selected in the file manager. Throws FileManagerActionError.
    virtual void reveal(const std::vector<QUrl>& urls) const = 0;
    // Opens the folder in the file manager. Throws FileManagerActionError.
    virtual void openFolder(const QUrl& url) const = 0;
};

class FileManagerActionService final : public FileManagerActioning {
public:
    explicit FileManagerActionService(std::shared_ptr<FileManagerWorkspaceOpening> workspace);

    // noItems for an empty list; then, URL by URL in order, notFileURL or
    // unavailable; nothing is shown unless every URL passes.
    void reveal(const std::vector<QUrl>& urls) const override;
    // notFileURL, unavailable (nothing there), notFolder, or couldNotOpen
    // when the workspace refuses.
    void openFolder(const QUrl& url) const override;

    // "." and ".." resolved and repeated slashes dropped; file URLs by the
    // library's path rule.
    static QUrl standardizedURL(const QUrl& url);

    const std::shared_ptr<FileManagerWorkspaceOpening>& workspace() const { return m_workspace; }

private:
    std::shared_ptr<FileManagerWorkspaceOpening> m_workspace;
};

}  // namespace tovrin
