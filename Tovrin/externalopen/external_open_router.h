#pragma once
// Files the File menu opens for the quick viewer: the request records and
// the router that hands them to quick viewer windows; and the one rule that
// turns outside input (the file manager, a second `tovrin PATH`, the
// command-line verbs) into the paths it may carry.
//
//   auto paths = normalizeExternalOpenURLs({QUrl::fromLocalFile("a.mov"), QUrl("https://x/y")});
//   // {"<cwd>/a.mov"}: file URLs only, standardised, later duplicates dropped
//   router.registerPresenter(bridge, [](const QUuid& value) { openQuickViewer(value); });
//   router.submit({QUrl::fromLocalFile("/home/me/a.mov")}, ExternalOpenSource::openPanel);
//
// Nothing of it is written anywhere. Main thread.

#include <QDateTime>
#include <QUrl>
#include <QUuid>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

enum class ExternalOpenSource {
    openPanel = 1,  // File > Open…
    recentItem,     // File > Open Recent
};
const char* rawValue(ExternalOpenSource source);

// One batch of files the File menu asked a quick viewer to show.
struct ExternalOpenRequest {
    enum class Settlement { unclaimed = 1, presented, claimed };

    QUuid id;
    std::vector<std::filesystem::path> urls;  // standardised, in the user's order
    ExternalOpenSource source = ExternalOpenSource::openPanel;
    QDateTime arrivedAt;
    Settlement settlement = Settlement::unclaimed;

    friend bool operator==(const ExternalOpenRequest&, const ExternalOpenRequest&) = default;
};
const char* settlementName(ExternalOpenRequest::Settlement settlement);  // "unclaimed", ...
std::size_t hashValue(const ExternalOpenRequest& request);

// Hands File menu opens to quick viewer windows: the newest open one
// absorbs a request, else the presenter opens a window whose value is the
// request's id and which then claims it. Presenters and hosts are called
// synchronously, one request at a time, in queue order. Main thread only.
class ExternalOpenRouter {
public:
    struct Record {
        ExternalOpenRequest request;
        std::optional<QUuid> claimOwner;  // the window that claimed it
        friend bool operator==(const Record&, const Record&) = default;
    };
    using Presenter = std::function<void(const QUuid& windowValue)>;
    using Absorb = std::function<void(const ExternalOpenRequest&)>;
    struct QuickViewerHost {
        QUuid owner;
        QUuid windowValue;  // the id of the request the window was opened for
        Absorb absorb;
    };
    using Clock = std::function<QDateTime()>;
    using MakeID = std::function<QUuid()>;

    // The clock and id maker default to the system's.
    explicit ExternalOpenRouter(Clock clock = {}, MakeID makeID = {});

    // One batch from the File menu; non-file URLs and later names of one
    // file are dropped, and nothing is made when none is left.
    void submit(const std::vector<QUrl>& urls, ExternalOpenSource source);
    static std::vector<std::filesystem::path> normalizedURLs(const std::vector<QUrl>& urls);

    // The first owner to register stays the one called; a later owner is kept but never called.
    void registerPresenter(const QUuid& owner, Presenter presenter);
    void deliverPendingRequests();
    void registerQuickViewerHost(const QUuid& owner, const QUuid& windowValue, Absorb absorb);
    void unregisterQuickViewerHost(const QUuid& owner);
    std::optional<ExternalOpenRequest> claim(const QUuid& requestID, const QUuid& owner);
    void release(const QUuid& requestID, const QUuid& owner);
    // A window opened for a presented request that could not claim it or
    // failed to build says so: the record nobody claimed is dropped rather
    // than kept for the rest of the run. A claimed record stays until its
    // owner releases it.
    void reportFailedOpen(const QUuid& requestID);

    const std::map<QUuid, Record>& records() const { return m_records; }
    const std::vector<QUuid>& pendingRequestIDs() const { return m_pendingRequestIDs; }
    const std::optional<QUuid>& presenterOwner() const { return m_presenterOwner; }
    const std::vector<QUuid>& presenterOrder() const { return m_presenterOrder; }
    const std::vector<QuickViewerHost>& quickViewerHosts() const { return m_quickViewerHosts; }

private:
    Clock m_clock;
    MakeID m_makeID;
    std::map<QUuid, Record> m_records;
    std::vector<QUuid> m_pendingRequestIDs;  // oldest first; may name released requests
    std::optional<QUuid> m_presenterOwner;
    std::map<QUuid, Presenter> m_presenters;
    std::vector<QUuid> m_presenterOrder;
    std::vector<QuickViewerHost> m_quickViewerHosts;  // the last is the newest
};

// The paths of the file URLs in order: relative ones made absolute against
// the working folder, each standardised (".", ".." and repeated separators
// gone); a later URL naming the same file as an earlier one through
// symbolic links is dropped. Any other scheme, and an empty path, is
// dropped. Reads the disk only to resolve links; never throws.
std::vector<std::filesystem::path> normalizeExternalOpenURLs(const std::vector<QUrl>& urls);

// Outside input: a "file:" URI is read as one (what a desktop's %U hands
// over), any other "scheme://" URI is dropped, and anything else is a path
// (its bytes as given), relative to workingDirectory; then the same rule
// as normalizeExternalOpenURLs.
std::vector<std::filesystem::path> externalOpenPaths(const std::vector<std::string>& arguments,
                                                     const std::filesystem::path& workingDirectory);

}  // namespace tovrin
