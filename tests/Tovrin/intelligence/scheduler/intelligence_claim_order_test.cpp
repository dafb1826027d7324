// The keyset pages and the claims over them against the claim order computed
// here from the seed: priority band, queued_at (missing first), asset_id,
// capability_id, on a queue with ties in every key.
#include "scheduler_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <tuple>

namespace tovrin::test {
namespace {

using P = LibraryIntelligencePriority;
using R = IntelligenceDeferralReason;
using Kind = ScheduledIntelligenceClaimResult::Kind;

struct Seeded {
    std::string asset;
    std::string capability;
    P priority;
    std::optional<std::string> queuedAt;  // as stored
    std::string directory;
    std::string path;
    bool placeholder = false;
};

std::string key(const LibraryIntelligenceWork& w) { return w.assetID + "/" + w.capabilityID; }
std::string key(const Seeded& s) { return s.asset + "/" + s.capability; }

class ClaimOrder : public SchedulerFixture {
protected:
    // 120 items of three capabilities over 50 assets, five distinct times, three
    // priorities, some in an offline folder, a few without queued_at, a few
    // not queued at all; with subfolders, the available files spread over
    // that many folders of the media folder.
    void seed(int subfolders = 0) {
        std::mt19937 random(39);
        addDirectory("off", (folder / "off").string(), "offline");
        const char* capabilities[] = {kT, kE, kV};
        const P priorities[] = {P::interactive, P::nearline, P::maintenance};
        for (int a = 0; a < 50; ++a) {
            // Names whose order differs from their creation order.
            const std::string asset = "as" + std::to_string((a * 37) % 50);
            const bool offline = random() % 7 == 0;
            addAsset(asset, firstRevision(asset));
            const std::string within = subfolders ? media + "/f" + std::to_string(a % subfolders) : media;
            if (subfolders) std::filesystem::create_directories(within);
            const std::string path = offline ? (folder / "off" / (asset + ".mov")).string() : within + "/" + asset + ".mov";
            addLocation(asset, offline ? "off" : "d1", path);
            for (const char* capability : capabilities) {
                if (random() % 5 == 0) continue;
                const P priority = priorities[random() % 3];
                const SystemTime when = at("2026-01-01 00:00:00.000") + std::chrono::seconds(random() % 5);
                queued(asset, capability, when, priority);
                Seeded s{asset, capability, priority, formatDatetimeText(when), offline ? "off" : "d1", path};
                const auto roll = random() % 20;
                if (roll == 0) {
                    sql("UPDATE intelligence_state SET queued_at = NULL WHERE asset_id = '" + asset + "' AND capability_id = '" +
                        capability + "'");
                    s.queuedAt.reset();
                } else if (roll == 1) {
                    sql("UPDATE intelligence_state SET state = 'planned' WHERE asset_id = '" + asset + "' AND capability_id = '" +
                        capability + "'");
                    continue;
                }
                items.push_back(s);
            }
        }
        std::sort(items.begin(), items.end(), [](const Seeded& a, const Seeded& b) {
            const auto band = [](P p) { return LibraryIntelligenceQueueCursor::bandOf(p); };
            return std::make_tuple(band(a.priority), a.queuedAt.has_value(), a.queuedAt.value_or(""), a.asset, a.capability) <
                   std::make_tuple(band(b.priority), b.queuedAt.has_value(), b.queuedAt.value_or(""), b.asset, b.capability);
        });
    }

    std::vector<std::string> expected(const std::optional<std::string>& capability, bool available) const {
        std::vector<std::string> out;
        for (const auto& s : items)
            if ((!capability || s.capability == *capability) && (!available || s.directory == "d1")) out.push_back(key(s));
        return out;
    }

    // Claims round the capabilities, releasing each claim, until none claims.
    std::vector<std::string> drainClaims() {
        std::vector<std::string> claimed;
        for (bool progress = true; progress;) {
            progress = false;
            for (const char* capability : {kT, kE, kV}) {
                const auto result = lease(capability);
                if (result.kind() != Kind::claimed) continue;
                claimed.push_back(key(result.claim()->work));
                scheduler->releaseLease(result.claim()->leaseID).get();
                progress = true;
            }
        }
        return claimed;
    }

    std::vector<Seeded> items;  // in claim order
};

TEST_F(ClaimOrder, KeysetPagesReadTheSameRowsAsOffsetPages) {
    seed();
    ASSERT_GT(items.size(), 90u);
    ASSERT_TRUE(std::any_of(items.begin(), items.end(), [](const Seeded& s) { return !s.queuedAt; }));
    for (const std::optional<std::string>& capability : {std::optional<std::string>(), std::optional<std::string>(kT),
                                                        std::optional<std::string>(kE), std::optional<std::string>(kV)}) {
        for (const bool available : {false, true}) {
            for (const std::int64_t limit : {1, 7, 32}) {
                const std::string label = capability.value_or("all") + (available ? " available " : " ") + std::to_string(limit);
                std::vector<std::string> byOffset, byKey;
                for (std::int64_t offset = 0;; offset += limit) {
                    const auto page = work->queuedIntelligenceWork(capability, available, limit, offset);
                    if (page.empty()) break;
                    for (const auto& w : page) byOffset.push_back(key(w));
                }
                auto cursor = LibraryIntelligenceQueueCursor::start();
                for (;;) {
                    const auto page = work->queuedIntelligenceWork(capability, available, limit, cursor);
                    if (page.rows.empty()) break;
                    ASSERT_LE(static_cast<std::int64_t>(page.rows.size()), limit) << label;
                    for (const auto& w : page.rows) byKey.push_back(key(w));
                    cursor = page.next;
                }
                EXPECT_EQ(byOffset, expected(capability, available)) << label;
                EXPECT_EQ(byKey, byOffset) << label;
            }
        }
    }
}

TEST_F(ClaimOrder, AfterBandStartsAtTheNextBandsFirstRow) {
    seed();
    for (const P priority : {P::interactive, P::nearline, P::maintenance}) {
        std::vector<std::string> read;
        auto cursor = LibraryIntelligenceQueueCursor::afterBand(priority);
        for (;;) {
            const auto page = work->queuedIntelligenceWork(std::string(kE), false, 5, cursor);
            if (page.rows.empty()) break;
            for (const auto& w : page.rows) read.push_back(key(w));
            cursor = page.next;
        }
        std::vector<std::string> later;
        for (const auto& s : items)
            if (s.capability == kE && LibraryIntelligenceQueueCursor::bandOf(s.priority) > LibraryIntelligenceQueueCursor::bandOf(priority))
                later.push_back(key(s));
        EXPECT_EQ(read, later) << rawValue(priority);
    }
}

// Each capability's queue read one source folder at a time: the folders
// listed once each, and every folder's keyset pages holding its rows in
// claim order, for pages of one row, of a few and of a page.
TEST_F(ClaimOrder, FolderPagesReadEachFoldersRowsInClaimOrder) {
    seed(4);
    for (const char* capability : {kT, kE, kV}) {
        std::map<std::string, std::vector<std::string>> byFolder;  // expected, in claim order
        for (const auto& s : items)
            if (s.capability == capability) byFolder[std::filesystem::path(s.path).parent_path().string()].push_back(key(s));
        std::vector<std::string> listed;
        for (const auto& folderOfRows : work->queuedIntelligenceSourceFolders(capability)) {
            ASSERT_TRUE(folderOfRows.has_value()) << capability << ": every seeded row has a target";
            listed.push_back(*folderOfRows);
        }
        std::vector<std::string> expectedFolders;
        for (const auto& [name, rows] : byFolder) expectedFolders.push_back(name);
        EXPECT_EQ(listed, expectedFolders) << capability;
        for (const auto& [name, expectedRows] : byFolder) {
            for (const bool available : {false, true}) {
                for (const std::int64_t limit : {1, 3, 32}) {
                    std::vector<std::string> read;
                    auto cursor = LibraryIntelligenceQueueCursor::start();
                    for (;;) {
                        const auto page = work->queuedIntelligenceWorkInFolder(capability, name, available, limit, cursor);
                        if (page.rows.empty()) break;
                        ASSERT_EQ(page.keys.size(), page.rows.size());
                        for (const auto& w : page.rows) read.push_back(key(w));
                        cursor = page.next;
                    }
                    const bool offline = name == (folder / "off").string();
                    EXPECT_EQ(read, available && offline ? std::vector<std::string>{} : expectedRows)
                        << capability << " " << name << " " << available << " " << limit;
                }
            }
        }
    }
    EXPECT_EQ(work->queuedIntelligenceCapabilities(), (std::vector<std::string>{kE, kT, kV}));
}

// Claims drain the queue in claim order; maintenance work defers on battery
// for the whole band, placeholders one by one and the offline folder's items
// for its volume, and each capability is left with its own first deferred
// item as the target.
TEST_F(ClaimOrder, ClaimsDrainTheQueueInClaimOrder) {
    seed();
    // Embedding reads the transcript, never the media file, so a placeholder does not defer it.
    std::mt19937 random(7);
    std::set<std::string> cloudy;
    for (const auto& s : items)
        if (s.directory == "d1" && random() % 6 == 0) cloudy.insert(s.asset);
    for (auto& s : items) {
        s.placeholder = cloudy.contains(s.asset) && s.capability != std::string(kE);
        if (cloudy.contains(s.asset)) placeholders.insert(media + "/" + s.asset + ".mov");
    }
    for (const auto& s : items)
        overrides[s.directory == "d1" ? media + "/" + s.asset + ".mov" : (folder / "off" / (s.asset + ".mov")).string()] =
            [](DeviceEnvironmentSnapshot& d) { d.powerSource = DevicePowerSource::battery; };
    make();

    std::vector<std::string> runnable;
    for (const auto& s : items)
        if (s.directory == "d1" && !s.placeholder && s.priority != P::maintenance) runnable.push_back(key(s));
    ASSERT_GT(runnable.size(), 32u);  // more than one page

    const std::vector<std::string> claimed = drainClaims();
    EXPECT_EQ(claimed, runnable);

    for (const char* capability : {kT, kE, kV}) {
        // What is left: items in the offline folder, placeholders and maintenance work.
        const auto first = std::find_if(items.begin(), items.end(), [&](const Seeded& s) {
            return s.capability == capability && std::find(claimed.begin(), claimed.end(), key(s)) == claimed.end();
        });
        const auto result = lease(capability);
        if (first == items.end()) {
            EXPECT_EQ(result.kind(), Kind::none) << capability;
            continue;
        }
        const R reason = first->placeholder            ? R::cloudInputUnavailable
                         : first->directory == "off" ? R::volumeUnavailable
                                                     : R::batteryPower;
        EXPECT_EQ(result.reason(), reason) << capability;
        EXPECT_EQ(targetOf(capability), first->asset) << capability;
    }
}

// Folders without free space and the offline folder defer their items a
// folder at a time, each scan reading a deferred folder's later items no
// more; the claims still drain everything else in claim order, and each
// capability is left with its own first deferred item as the target.
TEST_F(ClaimOrder, ClaimsPassOverDeferredFoldersInClaimOrder) {
    seed(4);
    const auto full = [&](const Seeded& s) {
        return s.directory == "d1" && (s.path.find("/f1/") != std::string::npos || s.path.find("/f3/") != std::string::npos);
    };
    for (const auto& s : items)
        if (full(s)) overrides[s.path] = [](DeviceEnvironmentSnapshot& d) { d.availableDiskBytes = 0; };
    make();

    std::vector<std::string> runnable;
    for (const auto& s : items)
        if (s.directory == "d1" && !full(s)) runnable.push_back(key(s));
    ASSERT_GT(runnable.size(), 32u);  // more than one page
    ASSERT_GT(items.size() - runnable.size(), 32u);

    const std::vector<std::string> claimed = drainClaims();
    EXPECT_EQ(claimed, runnable);

    for (const char* capability : {kT, kE, kV}) {
        const auto first = std::find_if(items.begin(), items.end(), [&](const Seeded& s) {
            return s.capability == capability && std::find(claimed.begin(), claimed.end(), key(s)) == claimed.end();
        });
        ASSERT_NE(first, items.end()) << capability;
        lookups.clear();
        const auto result = lease(capability);
        EXPECT_EQ(result.reason(), first->directory == "off" ? R::volumeUnavailable : R::insufficientDisk) << capability;
        EXPECT_EQ(targetOf(capability), first->asset) << capability;
        // One item read in each of the three deferred folders.
        int read = 0;
        for (const auto& [asset, count] : lookups) read += count;
        EXPECT_LE(read, 3) << capability;
    }
}

}  // namespace
}  // namespace tovrin::test
