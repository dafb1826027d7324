/*
 * Turns outside URLs and arguments into standardised paths, and passes batches of them through a
 * queue to quick viewer windows. A submitted batch becomes a record plus a queued id; delivery
 * runs on each submit and each presenter registration, and does nothing until a presenter exists.
 * A batch either goes to the newest host, which ends its record, or is marked presented and kept
 * until a window releases its claim or reports failure. Records, queue and callbacks are shared
 * without locks, so router calls belong on one thread.
 */
#include "Tovrin/externalopen/external_open_router.h"

#include "Tovrin/externalopen/external_open_performance.h"

#include <QRegularExpression>

#include <QHashFunctions>

#include <set>
#include <system_error>

namespace tovrin {

const char* rawValue(ExternalOpenSource source) {
    switch (source) {
    case ExternalOpenSource::openPanel: return "openPanel";
    case ExternalOpenSource::recentItem: return "recentItem";
    }
    return "openPanel";
}

const char* settlementName(ExternalOpenRequest::Settlement settlement) {
    switch (settlement) {
    case ExternalOpenRequest::Settlement::unclaimed: return "unclaimed";
    case ExternalOpenRequest::Settlement::presented: return "presented";
    case ExternalOpenRequest::Settlement::claimed: return "claimed";
    }
    return "unclaimed";
}

std::size_t hashValue(const ExternalOpenRequest& request) {
    std::size_t seed = qHash(request.id);
    // Each step folds a value into the running seed, so the same paths in another order normally
    // hash differently, while equal requests hash alike.
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    for (const std::filesystem::path& url : request.urls) mix(std::hash<std::string>{}(url.native()));
    mix(static_cast<std::size_t>(request.source));
    mix(static_cast<std::size_t>(request.arrivedAt.toMSecsSinceEpoch()));
    mix(static_cast<std::size_t>(request.settlement));
    return seed;
}

ExternalOpenRouter::ExternalOpenRouter(Clock clock, MakeID makeID)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_makeID(makeID ? std::move(makeID) : MakeID([] { return QUuid::createUuid(); })) {}

std::vector<std::filesystem::path> ExternalOpenRouter::normalizedURLs(const std::vector<QUrl>& urls) {
    return normalizeExternalOpenURLs(urls);
}

void ExternalOpenRouter::submit(const std::vector<QUrl>& urls, ExternalOpenSource source) {
    // Id and time are taken first, so the arrival time leaves out normalisation, and a batch that
    // ends up empty has still used an id.
    const QUuid id = m_makeID();
    const QDateTime arrivedAt = m_clock();
    ExternalOpenPerformance::Interval normalization(ExternalOpenPerformance::kRequestNormalization);
    std::vector<std::filesystem::path> normalized = normalizedURLs(urls);
    // Ended by hand so that the traced stage does not also cover delivery, which runs the
    // callbacks.
    normalization.end();
    if (normalized.empty()) return;
    m_records[id] = Record{ExternalOpenRequest{id, std::move(normalized), source, arrivedAt,
                                               ExternalOpenRequest::Settlement::unclaimed},
                           std::nullopt};
    m_pendingRequestIDs.push_back(id);
    deliverPendingRequests();
}

void ExternalOpenRouter::registerPresenter(const QUuid& owner, Presenter presenter) {
    if (!m_presenters.contains(owner)) m_presenterOrder.push_back(owner);
    m_presenters[owner] = std::move(presenter);
    if (!m_presenterOwner) m_presenterOwner = m_presenterOrder.front();
    deliverPendingRequests();
}

void ExternalOpenRouter::deliverPendingRequests() {
    if (!m_presenterOwner) return;
    const auto presenter = m_presenters.find(*m_presenterOwner);
    if (presenter == m_presenters.end()) return;
    // A copy: a presenter or host may submit, claim or register while it runs.
    const Presenter present = presenter->second;
    while (!m_pendingRequestIDs.empty()) {
        const QUuid id = m_pendingRequestIDs.front();
        // Taken off the queue before any callback: a nested submit runs this same loop and would
        // otherwise deliver this request a second time.
        m_pendingRequestIDs.erase(m_pendingRequestIDs.begin());
        const auto record = m_records.find(id);
        if (record == m_records.end()) continue;
        // A window may claim a request by id while it still waits in the queue; it is then not
        // presented.
        if (record->second.request.settlement != ExternalOpenRequest::Settlement::unclaimed) continue;
        if (!m_quickViewerHosts.empty()) {
            // Copied because absorb may unregister this host and so destroy the entry in the
            // vector.
            const QuickViewerHost host = m_quickViewerHosts.back();
            ExternalOpenRequest request = std::move(record->second.request);
            // The record goes before the callbacks, so a later claim for this id finds nothing;
            // the presenter is given the host window's own value, not the new id.
            m_records.erase(record);
            request.settlement = ExternalOpenRequest::Settlement::claimed;
            if (host.absorb) host.absorb(request);
            present(host.windowValue);
        } else {
            // Set before the call because the presenter may claim synchronously; setting it
            // afterwards would turn claimed back into presented, or touch an erased record.
            record->second.request.settlement = ExternalOpenRequest::Settlement::presented;
            present(id);
        }
    }
}

void ExternalOpenRouter::registerQuickViewerHost(const QUuid& owner, const QUuid& windowValue, Absorb absorb) {
    // Dropping the old entry first keeps one per owner and makes it the newest: with hosts 1 and
    // 2, registering 1 again gives 2, 1.
    unregisterQuickViewerHost(owner);
    m_quickViewerHosts.push_back(QuickViewerHost{owner, windowValue, std::move(absorb)});
}

void ExternalOpenRouter::unregisterQuickViewerHost(const QUuid& owner) {
    std::erase_if(m_quickViewerHosts, [&owner](const QuickViewerHost& host) { return host.owner == owner; });
}

std::optional<ExternalOpenRequest> ExternalOpenRouter::claim(const QUuid& requestID, const QUuid& owner) {
    const auto found = m_records.find(requestID);
    if (found == m_records.end()) return std::nullopt;
    Record& record = found->second;
    if (record.claimOwner) {
        if (*record.claimOwner == owner) return record.request;
        return std::nullopt;
    }
    if (record.request.settlement == ExternalOpenRequest::Settlement::claimed) return std::nullopt;
    record.claimOwner = owner;
    record.request.settlement = ExternalOpenRequest::Settlement::claimed;
    return record.request;
}

void ExternalOpenRouter::release(const QUuid& requestID, const QUuid& owner) {
    const auto found = m_records.find(requestID);
    // An unclaimed record has no owner, which never equals the given one, so only the claiming
    // owner can release.
    if (found == m_records.end() || found->second.claimOwner != owner) return;
    m_records.erase(found);
    std::erase(m_pendingRequestIDs, requestID);
}

void ExternalOpenRouter::reportFailedOpen(const QUuid& requestID) {
    const auto found = m_records.find(requestID);
    if (found == m_records.end() || found->second.claimOwner) return;
    if (found->second.request.settlement != ExternalOpenRequest::Settlement::presented) return;
    m_records.erase(found);
    std::erase(m_pendingRequestIDs, requestID);
}

namespace {

// Standardised, with later names of one file dropped.
std::vector<std::filesystem::path> normalizedPaths(std::vector<std::filesystem::path> given) {
    std::vector<std::filesystem::path> paths;
    std::set<std::filesystem::path> seen;
    for (std::filesystem::path& path : given) {
        if (path.empty()) continue;
        std::error_code error;
        if (!path.is_absolute()) path = std::filesystem::absolute(path, error);
        if (error) continue;
        path = path.lexically_normal();
        // "/a/b/" and "/a/b" are one folder.
        if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
        // Used only to compare; the path kept is the first name given. If /l links to /a.mov, then
        // /l followed by /a.mov leaves just /l. A missing file still resolves as far as its path
        // exists.
        std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
        if (error) resolved = path;
        if (!seen.insert(resolved).second) continue;
        paths.push_back(std::move(path));
    }
    return paths;
}

// The bytes of a local file URL's path (percent escapes undone byte by
// byte, so a name that is not UTF-8 survives); nothing for another URL.
std::optional<std::filesystem::path> localPath(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    // The fully encoded form is plain ASCII, so toLatin1 loses nothing, and "%FF" comes back as
    // the single byte 0xFF.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A file URL names an absolute path; "file:relative" names nothing.
    if (bytes.isEmpty() || bytes.front() != '/') return std::nullopt;
    return std::filesystem::path(bytes.toStdString());
}

}  // namespace

std::vector<std::filesystem::path> normalizeExternalOpenURLs(const std::vector<QUrl>& urls) {
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : urls)
        if (auto path = localPath(url)) paths.push_back(std::move(*path));
    return normalizedPaths(std::move(paths));
}

std::vector<std::filesystem::path> externalOpenPaths(const std::vector<std::string>& arguments,
                                                     const std::filesystem::path& workingDirectory) {
    // Only "file:" counts without slashes, so "file:/a.mov" is a URI while "take:2.mov" stays a
    // file name.
    static const QRegularExpression scheme(QStringLiteral("^(file:|[A-Za-z][A-Za-z0-9+.-]*://)"));
    std::vector<std::filesystem::path> paths;
    paths.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        const QString text = QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size()));
        if (scheme.match(text).hasMatch()) {
            // A URI (ASCII by its grammar); only file URLs name a path.
            if (auto path = localPath(QUrl(text, QUrl::StrictMode))) paths.push_back(std::move(*path));
            continue;
        }
        // Built from the raw argument, not from text, whose UTF-8 decoding would alter a name in
        // other bytes.
        std::filesystem::path path(argument);
        // Joined here because normalizedPaths would use this process's own folder: "a.mov" given
        // with /home/me must become /home/me/a.mov.
        paths.push_back(path.is_absolute() ? path : workingDirectory / path);
    }
    return normalizedPaths(std::move(paths));
}

}  // namespace tovrin
