// The application state's binding of the retention service: no service
// without both stores, host calls in order, and a gone host doing nothing.

#include "tests/support/temp_folder.h"
#include "Tovrin/appstate/intelligence/library_data_retention_host.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/visualsearch/visualsearch.h"
#include "tests/support/scoped_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovrin {
namespace {

using ::testing::ElementsAre;

// Keeps one log across the host calls, so a test can check their order as well as their arguments.
// The two store getters are not logged. The futures are returned already finished, so no work is
// left pending on the host's side.
struct RecordingHost : LibraryDataRetentionHost {
    std::shared_ptr<const LibraryStore> libraryStore() override { return library; }
    std::shared_ptr<TranscriptStore> openTranscriptStore() override { return transcripts; }
    void stopObservation(const std::string& id) override { calls.push_back("stop " + id); }
    QFuture<void> setTranscriptionEnabled(const std::string& path, bool enabled) override {
        calls.push_back("transcription " + path + (enabled ? " on" : " off"));
        return QtFuture::makeReadyFuture();
    }
    std::optional<QFuture<std::int64_t>> deleteVisualThroughService(const std::string& id) override {
        // Logged before the check, so the attempt is visible even when there is no service to
        // answer it. An empty optional means no service, which is different from a service that
        // deleted 0 vectors.
        calls.push_back("visual service " + id);
        if (!serviceVectors) return std::nullopt;
        return QtFuture::makeReadyFuture(*serviceVectors);
    }
    void removeFolderPresentation(const std::string& path) override { calls.push_back("presentation " + path); }

    std::shared_ptr<const LibraryStore> library;
    std::shared_ptr<TranscriptStore> transcripts;
    std::optional<std::int64_t> serviceVectors;
    std::vector<std::string> calls;
};

class RetentionBinding : public ::testing::Test {
protected:
    void SetUp() override {
        host->library = std::make_shared<LibraryStore>(LibraryStore::open(temp / "library.sqlite"));
        host->transcripts = std::make_shared<TranscriptStore>(temp / "transcripts.sqlite");
        folder = (temp / "A").string();
        // Enabling the capability registers the folder and returns the directory id that the tests
        // later forget. The folder A is never created on disk; only its path is used.
        id = host->library->setCapability("transcription", true, folder, {}, std::chrono::system_clock::now());
    }
    // Comes before host so that it outlives it, and with it the stores whose files lie in this
    // folder.
    test::TempFolder temp;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::string folder, id;
};

TEST_F(RetentionBinding, NoServiceWithoutAHostOrEitherStore) {
    EXPECT_EQ(makeLibraryDataRetentionService(std::weak_ptr<LibraryDataRetentionHost>()), nullptr);
    // Each store is removed while the other is present, so each nullptr result has a single cause.
    // The transcript store must be put back before the library is cleared.
    auto transcripts = std::exchange(host->transcripts, nullptr);
    EXPECT_EQ(makeLibraryDataRetentionService(host), nullptr);
    host->transcripts = transcripts;
    host->library = nullptr;
    EXPECT_EQ(makeLibraryDataRetentionService(host), nullptr);
}

TEST_F(RetentionBinding, AForgetCallsTheHostInOrder) {
    host->serviceVectors = 4;
    // The fallback fails the test if it runs at all, so the count of 4 can only have come from the
    // host.
    auto service = makeLibraryDataRetentionService(host, [](const std::string&) -> std::int64_t {
        ADD_FAILURE() << "the default database is used only without the service";
        return 0;
    });
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->forget(id).get().removedVisualVectors, 4);
    // Observation stops before anything is switched off or deleted, and the folder leaves the
    // presentation last. The stop and visual calls take the directory id, the other two the path.
    EXPECT_THAT(host->calls, ElementsAre("stop " + id, "transcription " + folder + " off", "visual service " + id,
                                         "presentation " + folder));
}

TEST_F(RetentionBinding, AGoneHostLeavesOnlyTheDefaultVisualDeletion) {
    std::vector<std::string> defaults;
    auto service = makeLibraryDataRetentionService(host, [&](const std::string& directoryID) -> std::int64_t {
        defaults.push_back(directoryID);
        return 2;
    });
    ASSERT_NE(service, nullptr);
    // Taken before the reset, to show that the service holds no owning reference: letting go of
    // the fixture's pointer is enough to destroy the host.
    std::weak_ptr<RecordingHost> watch = host;
    host.reset();
    EXPECT_TRUE(watch.expired());
    const LibraryForgetResult result = service->forget(id).get();
    EXPECT_EQ(result.removedVisualVectors, 2);
    // The fallback runs exactly once and gets the directory id, not the path. Its return value of
    // 2 is what the result reports.
    EXPECT_EQ(defaults, std::vector<std::string>{id});
    EXPECT_EQ(result.removedLocations, 0);
}

TEST_F(RetentionBinding, TheDefaultVisualDeletionUsesTheSupportFolderStore) {
    // Must be set before the first default deletion, so that the default store is looked up under
    // the temporary folder and not in the user's own data.
    test::ScopedEnvironment data("XDG_DATA_HOME", (temp / "data").string());
    const auto file = temp / "data" / "Tovrin" / "image-embeddings.sqlite";
    // Nothing to delete, and nothing created, before the store exists.
    EXPECT_EQ(deleteVisualVectorsInDefaultDatabase(id), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    {
        // The inner scope closes this repository before the service deletes through its own
        // opening of the same file.
        ImageVectorRepository images(file);
        const auto space = EmbeddingSpaceIdentity::make("recipe", 2);
        // x and y belong to the folder being forgotten and z to another, so deletion must report 2
        // and leave 1. The id pointers stay valid because id is a fixture member that is not
        // changed here.
        const std::pair<const char*, const char*> rows[] = {{"x", id.c_str()}, {"y", id.c_str()}, {"z", "other-folder"}};
        for (const auto& [asset, directory] : rows)
            images.publish({asset, "r", directory, directory, std::string(asset) + "#still-image-v1",
                            VisualEmbeddingCandidateKind::stillImage, std::nullopt},
                           NormalizedEmbedding::make({1, 0}, space, 0.001), std::chrono::system_clock::now());
    }
    auto service = makeLibraryDataRetentionService(host, deleteVisualVectorsInDefaultDatabase);
    ASSERT_NE(service, nullptr);
    // With the host gone, the forget falls to the default deletion, which now finds the file
    // written above.
    host.reset();
    EXPECT_EQ(service->forget(id).get().removedVisualVectors, 2);
    // Opened afresh, so the count is read from the file. The forgotten folder has no entry at all,
    // rather than one with a count of 0.
    EXPECT_EQ(ImageVectorRepository(file).vectorCountsByDirectory(), (std::map<std::string, std::int64_t>{{"other-folder", 1}}));
}

}  // namespace
}  // namespace tovrin
