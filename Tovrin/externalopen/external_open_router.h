#pragma once
// Files opened from outside (the file manager, "Open With", a second
// `tovrin PATH`, the command-line verbs) as the application keeps them
// before a window presents them: the request records, the router that owns
// them and its presenters' bookkeeping, the quick viewer's history, and the
// one rule that turns outside input into the paths a request may carry.
//
//   auto paths = normalizeExternalOpenURLs({QUrl::fromLocalFile("a.mov"), QUrl("https://x/y")});
//   // {"<cwd>/a.mov"}: file URLs only, standardised, later duplicates dropped
//   ExternalOpenRouter router;                 // empty, with a fresh presenter owner
//
// The presenters that show requests come with the quick viewer; until then
// the router only holds its records. Plain values; main thread.

#include <QDateTime>
#include <QUrl>
#include <QUuid>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

enum class ExternalOpenSource {
    launchServices = 1,  // the desktop, the command line or the single-instance channel
    openPanel,
    recentItem,
};
const char* rawValue(ExternalOpenSource source);

// How a request ended once a presenter took it.
enum class ExternalOpenSettlement { presented = 1, failed, cancelled };

struct ExternalOpenRequest {
    QUuid id;
    std::vector<std::filesystem::path> urls;
    ExternalOpenSource source = ExternalOpenSource::launchServices;
    QDateTime arrivedAt;
    std::optional<ExternalOpenSettlement> settlement;
};

class ExternalOpenRouter {
public:
    struct Record {
        ExternalOpenRequest request;
        // The presenter that claimed it; none while it waits.
        std::optional<QUuid> claimOwner;
    };

    ExternalOpenRouter();

    std::map<QUuid, Record> records;
    std::vector<QUuid> pendingRequestIDs;  // in arrival order
    QUuid presenterOwner;                  // fresh for each router
    std::set<QUuid> presenters;
    std::vector<QUuid> presenterOrder;
    std::set<QUuid> quickViewerHosts;
};

struct QuickViewerHistory {
    std::vector<std::filesystem::path> urls;
    std::size_t currentIndex = 0;
    // Where each document was left (its reading position) and each audio file's time.
    std::map<std::filesystem::path, double> documentPositions;
    std::map<std::filesystem::path, double> audioTimes;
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
