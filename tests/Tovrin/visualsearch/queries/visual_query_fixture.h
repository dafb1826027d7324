#pragma once
// What a Visual Search query reads, made to order on disk: a real
// "library.sqlite" with monitored folders, assets, revisions and locations
// of files that exist, and a real "image-embeddings.sqlite" holding their
// vectors; plus a provider whose vectors, space, failures and pauses the test
// chooses, and recording frame sources.

#include "Tovrin/library/library.h"
#include "Tovrin/visualsearch/queries/visualqueries.h"
#include "Tovrin/visualsearch/visualsearch.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_gate.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin::test {

inline constexpr const char* kVisualRecipe = "test-visual-recipe";

// A unit vector of three components at angle radians from the first axis, in the first plane.
inline std::vector<float> planeVector(double angle) {
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), 0};
}

inline SystemTime visualFixtureTime() { return SystemTime(std::chrono::seconds(1'750'000'000)); }

// One library and one image store in a temporary folder whose path has its links resolved.
class VisualQueryLibrary {
public:
    VisualQueryLibrary()
        : m_root(realPath(m_folder.path().string()).value()),
          library(std::make_shared<LibraryStore>(LibraryStore::open(m_root / "library.sqlite"))),
          images(std::make_shared<ImageVectorRepository>(m_root / ImageVectorRepository::kDatabaseFileName)) {}

    const std::filesystem::path& root() const { return m_root; }

    // A monitored folder (made on disk) with Visual Search on or off; its directory identifier.
    std::string folder(const std::string& name, bool enabled = true) {
        const auto path = m_root / name;
        std::filesystem::create_directories(path);
        return library->setCapability("visual-search", enabled, path.string(), {}, visualFixtureTime());
    }

    // A file with content at root/relativePath, recorded as asset with its
    // current revision at that location.
    std::filesystem::path asset(const std::string& assetID, const std::string& revision, const std::string& directoryID,
                                const std::string& relativePath, const std::string& content = "picture") {
        const auto path = m_root / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        library->write([&](Connection& db) {
            recordAsset(db, assetID, revisionID(assetID, revision), directoryID, path,
                        "location-" + std::to_string(++m_locations));
        });
        return path;
    }

    // The rows of one asset whose current revision is at path, inside the caller's write.
    static void recordAsset(Connection& db, const std::string& assetID, const std::string& revisionID,
                            const std::string& directoryID, const std::filesystem::path& path,
                            const std::string& locationID) {
        const SystemTime now = visualFixtureTime();
        LibraryAsset{assetID, now, now, std::nullopt, now}.insert(db);
        LibraryAssetLocation location;
        location.locationID = locationID;
        location.assetID = assetID;
        location.directoryID = directoryID;
        location.canonicalPath = path.string();
        location.firstSeenAt = now;
        location.lastSeenAt = now;
        location.insert(db);
        recordRevision(db, assetID, revisionID);
    }

    // Revision identifiers are unique across the library: "r1" of asset a is "a:r1".
    static std::string revisionID(const std::string& assetID, const std::string& revision) {
        return assetID + ":" + revision;
    }

    // Makes the revision the asset's current one.
    void setRevision(const std::string& assetID, const std::string& revision) {
        library->write([&](Connection& db) { recordRevision(db, assetID, revisionID(assetID, revision)); });
    }
    static void recordRevision(Connection& db, const std::string& assetID, const std::string& revisionID) {
        const SystemTime now = visualFixtureTime();
        LibraryAssetRevision{revisionID, assetID, now, 1, std::nullopt, "metadata-size-mtime-ctime-v2", {'v'}}.insert(db);
        LibraryAsset{assetID, now, now, revisionID, now}.update(db);
    }

    // The subject the controller makes for the asset's file in the folder.
    static ImageVectorSubject subject(const std::string& assetID, const std::string& revision,
                                      const std::string& directoryID,
                                      VisualEmbeddingCandidateKind kind = VisualEmbeddingCandidateKind::stillImage) {
        const auto candidate = VisualEmbeddingCandidateDescriptor::primary(assetID, kind);
        return {assetID, revisionID(assetID, revision), directoryID, directoryID, candidate->candidateID, kind,
                std::nullopt};
    }

    void index(const ImageVectorSubject& subject, std::vector<float> values, const std::string& recipe = kVisualRecipe) {
        const auto space = EmbeddingSpaceIdentity::make(recipe, std::int64_t(values.size()));
        images->publish(subject, NormalizedEmbedding::make(std::move(values), space, 0.001), visualFixtureTime());
    }

private:
    TempFolder m_folder;
    std::filesystem::path m_root;
    int m_locations = 0;

public:
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<ImageVectorRepository> images;
};

// Vectors by text and by file name (else the third axis), for a decoded
// picture always the second axis; in a space the test can change. Counts
// every call; texts named in held wait at the gate; failing makes every call throw.
class ScriptedVisualProvider final : public VisualSearchEmbeddingProviding {
public:
    ScriptedVisualProvider() : m_space(EmbeddingSpaceIdentity::make(kVisualRecipe, 3)) {}

    const EmbeddingSpaceIdentity& embeddingSpace() const override {
        std::lock_guard lock(m_lock);
        return m_space;
    }
    void setRecipe(const std::string& recipe) {
        std::lock_guard lock(m_lock);
        m_space = EmbeddingSpaceIdentity::make(recipe, 3);
    }
    void setText(const std::string& text, std::vector<float> values) {
        std::lock_guard lock(m_lock);
        m_texts[text] = std::move(values);
    }
    void setFile(const std::string& fileName, std::vector<float> values) {
        std::lock_guard lock(m_lock);
        m_files[fileName] = std::move(values);
    }
    void hold(const std::string& text) {
        std::lock_guard lock(m_lock);
        m_held.insert(text);
        gate.close();
    }

    NormalizedEmbedding embedText(std::string_view text, std::stop_token stop) override {
        ++textCalls;
        struct Returning {
            std::atomic<int>& count;
            ~Returning() { ++count; }
        } returning{textReturns};
        bool held = false;
        {
            std::lock_guard lock(m_lock);
            held = m_held.contains(std::string(text));
        }
        if (held) gate.pass();
        checkCancellation(stop);
        return make(m_texts, std::string(text));
    }
    NormalizedEmbedding embedImage(const std::filesystem::path& file, std::stop_token stop) override {
        ++fileCalls;
        checkCancellation(stop);
        return make(m_files, file.filename().string());
    }
    NormalizedEmbedding embedImage(const QImage&, std::stop_token stop) override {
        ++imageCalls;
        checkCancellation(stop);
        return make({}, "");
    }
    void releaseModels() override {}

    std::atomic<int> textCalls{0};
    std::atomic<int> textReturns{0};  // calls that returned or threw
    std::atomic<int> fileCalls{0};
    std::atomic<int> imageCalls{0};
    std::atomic<bool> failing{false};
    TestGate gate;  // open unless hold() closed it

private:
    NormalizedEmbedding make(const std::map<std::string, std::vector<float>>& table, const std::string& name) {
        if (failing) throw std::runtime_error("the model is gone");
        std::lock_guard lock(m_lock);
        const auto found = table.find(name);
        return NormalizedEmbedding::make(found == table.end() ? std::vector<float>{0, 0, 1} : found->second, m_space,
                                         0.001);
    }

    mutable std::mutex m_lock;
    EmbeddingSpaceIdentity m_space;
    std::map<std::string, std::vector<float>> m_texts;
    std::map<std::string, std::vector<float>> m_files;
    std::set<std::string> m_held;
};

// Frames of a small picture, with each request recorded.
struct FrameRequest {
    std::string fileName;
    double seconds = 0;
    bool fallingBackToStart = false;
    friend bool operator==(const FrameRequest&, const FrameRequest&) = default;
};

class RecordingFrames final : public VisualThumbnailGenerating {
public:
    VisualThumbnailFrame frame(const std::filesystem::path& file, double atSeconds, bool fallingBackToStart,
                               std::stop_token) override {
        std::lock_guard lock(m_lock);
        m_requests.push_back({file.filename().string(), atSeconds, fallingBackToStart});
        return {picture(), atSeconds};
    }
    // The controller's video-frame function over this recorder (exact time, no fall-back).
    VisualVideoFrameFunction videoFrame() {
        return [this](const std::filesystem::path& file, double atSeconds, std::stop_token stop) {
            return frame(file, atSeconds, false, stop).image;
        };
    }
    std::vector<FrameRequest> requests() const {
        std::lock_guard lock(m_lock);
        return m_requests;
    }

private:
    static QImage picture() {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::green);
        return image;
    }
    mutable std::mutex m_lock;
    std::vector<FrameRequest> m_requests;
};

}  // namespace tovrin::test
