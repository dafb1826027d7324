/*
 * Shows items in the desktop's file manager and opens folders there. The service standardises each
 * URL and checks it on disk, and throws before its workspace is called, so a refused request shows
 * nothing. The system workspace sends one asynchronous D-Bus call, and opens the parent folders
 * when no file manager is offered or the reply is an error. Failures at that stage reach only the
 * log, since the caller has long returned. Replies need a running event loop, or a call to
 * waitForReplies before the process exits.
 */
#include "Tovrin/fileops/file_manager_action_service.h"

#include "Tovrin/files/standardized_path.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStringList>

#include <sys/stat.h>

#include <set>

namespace tovrin {

namespace {

std::string describeFileManagerFailure(FileManagerActionError::Kind kind, const std::string& name) {
    using Kind = FileManagerActionError::Kind;
    switch (kind) {
    case Kind::unavailable:
        return "\u201c" + name + "\u201d is unavailable. Reconnect its drive or restore folder access, then try again.";
    case Kind::notFolder:
        return "\u201c" + name + "\u201d is not a folder.";
    case Kind::couldNotOpen:
        return "The file manager could not open \u201c" + name +
               "\u201d. Check that the location is available and you have access.";
    case Kind::noItems:
        return "There are no files to show in the file manager.";
    case Kind::notFileURL:
        return "The file manager can only open local file locations.";
    }
    // Reached only by a value outside the enumeration. Leaving out a default label lets the
    // compiler warn when a new kind has no text.
    return "The file manager could not do that.";
}

// The path must also be absolute: "file:notes.txt" counts as local for QUrl but is refused here.
bool isLocalFileURL(const QUrl& url) { return url.isLocalFile() && url.toLocalFile().startsWith(QLatin1Char('/')); }

// "/home/me/a.mp4" gives "a.mp4". The root folder has no last component, so "/" is named by its
// whole path.
std::string fileManagerNameOf(const QUrl& standardized) {
    const std::string path = standardized.toLocalFile().toStdString();
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? path : name;
}

// What is at the path, links followed, as the existence test sees it.
bool exists(const QUrl& url, bool* isDirectory = nullptr) {
    struct stat st{};
    // A link whose target is gone counts as missing, and so does a path that may not be searched.
    // isDirectory is left untouched then.
    if (::stat(url.toLocalFile().toLocal8Bit().constData(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

QStringList fileURIs(const std::vector<QUrl>& urls) {
    QStringList uris;
    // The interface takes URIs, not paths, so the encoded form is sent: a space travels as "%20".
    for (const QUrl& url : urls) uris << QString::fromUtf8(url.toEncoded());
    return uris;
}

const Logger& filesLog() {
    static const Logger log(kAppLogSubsystem, "Files");
    return log;
}

// Showing reports nothing to its caller, so a desktop that cannot open a
// folder is only logged.
void openParentFolders(const std::vector<QUrl>& urls, const UrlOpener& opener) {
    // Keeps a folder from opening once per item: for "/m/a.mp4", "/m/b.mp4" and "/n/c.mp4" it
    // opens "/m", then "/n".
    std::set<std::string> opened;
    for (const QUrl& url : urls) {
        const std::string parent = parentDirectoryPath(url.toLocalFile().toStdString());
        if (!opened.insert(parent).second) continue;
        if (!opener(QUrl::fromLocalFile(QString::fromStdString(parent))))
            filesLog().write(LogLevel::error, "The desktop could not open a parent folder to show items");
    }
}

}  // namespace

// The base class is initialised first, so the message is built from name before name is moved into
// the member.
FileManagerActionError::FileManagerActionError(Kind kind, std::string name)
    : std::runtime_error(describeFileManagerFailure(kind, name)), m_kind(kind), m_name(std::move(name)) {}

// The URL is passed as one argument with no shell between, so it needs no quoting. True means
// xdg-open started, not that a handler took the URL.
bool openWithXdgOpen(const QUrl& url) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromUtf8(url.toEncoded())});
}

// An empty opener is replaced by xdg-open, so m_opener can be called without a test.
SystemFileManagerWorkspace::SystemFileManagerWorkspace(QDBusConnection bus, UrlOpener opener)
    : m_bus(std::move(bus)), m_opener(opener ? std::move(opener) : UrlOpener(openWithXdgOpen)) {}

SystemFileManagerWorkspace::~SystemFileManagerWorkspace() = default;

bool SystemFileManagerWorkspace::open(const QUrl& url) { return m_opener(url); }

void SystemFileManagerWorkspace::activateFileViewer(const std::vector<QUrl>& urls) {
    const QString service = QString::fromLatin1(kService);
    // Null without a bus connection, which leads to the parent folders just as a missing file
    // manager does.
    QDBusConnectionInterface* daemon = m_bus.isConnected() ? m_bus.interface() : nullptr;
    // A file manager that is not running but can be started by the bus counts.
    const bool offered = daemon && (daemon->isServiceRegistered(service).value() ||
                                    daemon->activatableServiceNames().value().contains(service));
    if (!offered) {
        filesLog().write(LogLevel::info, "No file manager on the session bus; opening the parent folders");
        openParentFolders(urls, m_opener);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("ShowItems"));
    call << fileURIs(urls) << QString();
    // The call does not block. The watcher has no parent and is deleted by its own handler below.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs));
    // Watchers that have answered and been deleted left null pointers behind; dropping them here
    // keeps the list from growing with each call.
    m_inFlight.removeAll(nullptr);
    m_inFlight << watcher;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [urls, opener = m_opener](QDBusPendingCallWatcher* finished) {
                         // Deleted later because the handler runs inside the watcher's own signal.
                         finished->deleteLater();
                         const QDBusPendingReply<> reply = *finished;
                         // A file manager that does not answer within kCallTimeoutMs also ends as
                         // an error, so the parent folders open after ten seconds at the latest.
                         if (!reply.isError()) return;
                         filesLog().write(LogLevel::error, "File manager refused ShowItems nativeDomain=" +
                                                               reply.error().name().toStdString() +
                                                               "; opening the parent folders");
                         openParentFolders(urls, opener);
                     });
}

void SystemFileManagerWorkspace::waitForReplies() {
    // A null entry is a call already answered whose watcher is gone. The handlers do not touch
    // m_inFlight, so the loop can run while they do.
    for (const auto& watcher : m_inFlight)
        if (watcher) watcher->waitForFinished();
    m_inFlight.clear();
}

// workspace must not be null; reveal and openFolder use it without a test.
FileManagerActionService::FileManagerActionService(std::shared_ptr<FileManagerWorkspaceOpening> workspace)
    : m_workspace(std::move(workspace)) {}

QUrl FileManagerActionService::standardizedURL(const QUrl& url) {
    // Other URLs are only tidied, not refused; reveal and openFolder reject them afterwards with
    // notFileURL.
    if (!isLocalFileURL(url)) return url.adjusted(QUrl::NormalizePathSegments);
    return QUrl::fromLocalFile(QString::fromStdString(standardizedPath(url.toLocalFile().toStdString())));
}

void FileManagerActionService::reveal(const std::vector<QUrl>& urls) const {
    using Kind = FileManagerActionError::Kind;
    if (urls.empty()) throw FileManagerActionError(Kind::noItems);
    std::vector<QUrl> standardized;
    for (const QUrl& url : urls) standardized.push_back(standardizedURL(url));
    // The first URL that fails decides the error: with a present file, a missing one and a web
    // address, the missing one is reported as unavailable.
    for (const QUrl& url : standardized) {
        if (!isLocalFileURL(url)) throw FileManagerActionError(Kind::notFileURL);
        if (!exists(url)) throw FileManagerActionError(Kind::unavailable, fileManagerNameOf(url));
    }
    m_workspace->activateFileViewer(standardized);
}

void FileManagerActionService::openFolder(const QUrl& url) const {
    using Kind = FileManagerActionError::Kind;
    const QUrl standardized = standardizedURL(url);
    if (!isLocalFileURL(standardized)) throw FileManagerActionError(Kind::notFileURL);
    bool isDirectory = false;
    // Tested before the folder check, so a missing path is reported as unavailable and not as "not
    // a folder". A link to a folder passes both tests.
    if (!exists(standardized, &isDirectory)) throw FileManagerActionError(Kind::unavailable, fileManagerNameOf(standardized));
    if (!isDirectory) throw FileManagerActionError(Kind::notFolder, fileManagerNameOf(standardized));
    if (!m_workspace->open(standardized)) throw FileManagerActionError(Kind::couldNotOpen, fileManagerNameOf(standardized));
}

}  // namespace tovrin
