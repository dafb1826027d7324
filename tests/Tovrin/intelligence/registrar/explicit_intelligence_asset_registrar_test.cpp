// Registering one explicitly chosen file: over a real library file, real
// folders and the real census, with the stability wait replaced by a hook
// that can write into the folder between the two censuses.
#include "Tovrin/intelligence/explicit_intelligence_asset_registrar.h"

#include "../../../support/injected_volumes.h"
#include "../../../support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Replaces the whole file and closes it before returning. Tests call it again with longer text to
// make a file look as if it were still being written.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Holds one library file and one media folder per test. Each call of registrar() builds a new
// registrar over the same library, so what carries over from one registration to the next is what
// the library stores.
class ExplicitAssetRegistrarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registrar reports resolved paths, so the root is resolved as well; a temporary
        // folder reached through a link would otherwise make every path comparison fail.
        root = fs::canonical(temp.path()).string();
        media = root + "/Media";
        fs::create_directories(media);
        // The database lies beside the media folder, not in it, so a census of that folder does
        // not meet it.
        library = std::make_shared<LibraryStore>(LibraryStore::open(temp / "library.sqlite"));
        volumes = test::volumeAt(root);
    }

    // The clock and the hook read the fixture's members when they are called, so a test may set
    // betweenCensuses before or after this call. The registrar must not outlive the fixture.
    ExplicitIntelligenceAssetRegistrar registrar() {
        return ExplicitIntelligenceAssetRegistrar(
            library, std::make_shared<DirectoryCensusService>(volumes), volumes, [this] { return now; },
            [this](const std::stop_token&) {
                // Calling an empty std::function throws, and most tests leave the hook unset.
                if (betweenCensuses) betweenCensuses();
            });
    }

    // Rows of plain SQL, columns joined by "|", rows by ";".
    std::string sql(const std::string& query) const {
        // NULL is written out as a word, which keeps it apart from an empty text. A query without
        // rows gives an empty string, which tests use to ask whether a row exists.
        std::string out;
        library->read([&](Connection& db) {
            Statement s = db.prepare(query);
            while (s.step()) {
                if (!out.empty()) out += ";";
                for (int c = 0; c < s.columnCount(); ++c)
                    out += (c ? "|" : "") + (s.isNull(c) ? std::string("NULL") : s.columnText(c));
            }
        });
        return out;
    }
    // Gives an empty string for a folder that is not monitored. The path is placed in the SQL text
    // as it is, so it must not contain a single quote.
    std::string directoryIDAt(const std::string& path) const {
        return sql("SELECT directory_id FROM monitored_directories WHERE canonical_path = '" + path + "'");
    }

    test::TempFolder temp;
    std::string root;
    std::string media;
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<InjectedVolumeFacts> volumes;
    // The clock stands still unless a test moves it, so two registrations in one test happen at
    // the same time.
    SystemTime now = SystemTime(std::chrono::seconds(1'750'000'000));
    std::function<void()> betweenCensuses;
};

TEST_F(ExplicitAssetRegistrarTest, AFileOutsideEveryFolderBringsInItsWholeFolderWithEvidence) {
    writeFile(media + "/Interview.m4a", "audio");
    writeFile(media + "/Walk.mov", "video");
    // The "/./" in the input has to be gone from the reported path, which shows that the path is
    // normalized before it is stored.
    const LibraryIntelligenceTarget target = registrar().registerFile(media + "/./Interview.m4a");

    EXPECT_EQ(target.canonicalPath, media + "/Interview.m4a");
    EXPECT_FALSE(target.assetID.empty());
    // The returned revision has to be the one the asset currently points at, since later work is
    // planned against it.
    EXPECT_EQ(sql("SELECT current_revision_id FROM assets WHERE asset_id = '" + target.assetID + "'"), target.revisionID);
    // The folder is monitored without a capability, with its locator and identity evidence.
    EXPECT_EQ(sql("SELECT bookmark IS NOT NULL, volume_identifier IS NOT NULL, volume_relative_path FROM "
                  "monitored_directories"),
              "1|1|Media");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM directory_capabilities"), "0");
    // Every file the census observed is an asset, not only the chosen one.
    EXPECT_EQ(sql("SELECT canonical_path FROM asset_locations WHERE availability = 'available' ORDER BY 1"),
              media + "/Interview.m4a;" + media + "/Walk.mov");
    // Nothing changed between the two censuses, so a new folder's cursor starts at event 0 with no
    // full scan pending.
    EXPECT_EQ(sql("SELECT last_event_id, needs_full_scan FROM change_cursors"), "0|0");
}

TEST_F(ExplicitAssetRegistrarTest, ASymbolicLinkRegistersItsTargetAndTheTargetsFolder) {
    // The link lies in Desktop and the file in Media. Media being the single monitored folder
    // afterwards shows that the link is followed before the folder is chosen.
    writeFile(media + "/Interview.m4a", "audio");
    fs::create_directories(root + "/Desktop");
    fs::create_symlink(media + "/Interview.m4a", root + "/Desktop/Shortcut.m4a");
    const LibraryIntelligenceTarget target = registrar().registerFile(root + "/Desktop/Shortcut.m4a");
    EXPECT_EQ(target.canonicalPath, media + "/Interview.m4a");
    EXPECT_EQ(sql("SELECT canonical_path FROM monitored_directories"), media);
}

// Files the census does not make available assets: refused with the resolved
// path, after their folder was registered and reconciled all the same.
TEST_F(ExplicitAssetRegistrarTest, UnusableFilesFailWithTheResolvedPathAfterTheirFolderWasReconciled) {
    // Walk.mov is the control: it is the one available location after every case, which shows that
    // the folder was reconciled although the chosen file was refused.
    writeFile(media + "/Walk.mov", "video");
    writeFile(media + "/notes.xyz", "?");
    fs::create_directories(media + "/Album");
    // Linked points at Media, so a file missing under Linked is reported as missing under Media:
    // the folder part is resolved even when the file itself does not exist.
    fs::create_directory_symlink(media, root + "/Linked");
    struct Case {
        const char* name;
        std::string input;
        std::string resolved;
        std::function<void()> betweenCensuses;
    };
    const std::string growing = media + "/Growing.m4a";
    // The cases share one library and one folder, and the growing file has to come last. It stays
    // on disk, so a later pass without a hook would find it stable and list it as available.
    const Case cases[] = {
        {"a missing file in a linked folder", root + "/Linked/Gone.m4a", media + "/Gone.m4a", {}},
        {"a folder", media + "/Album", media + "/Album", {}},
        {"a kind the census does not observe", media + "/notes.xyz", media + "/notes.xyz", {}},
        {"a new file still being written", growing, growing, [&] { writeFile(growing, "more audio bytes"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file starts with 5 bytes, and the hook rewrites it with 16 between the censuses, so
        // the two observations disagree.
        if (c.input == growing) writeFile(growing, "audio");
        // Assigned for every case, which also clears the hook of the case before.
        betweenCensuses = c.betweenCensuses;
        try {
            registrar().registerFile(c.input);
            ADD_FAILURE() << "registered";
        } catch (const ExplicitIntelligenceAssetRegistrationError& error) {
            // The error names the resolved path, not the input; in the linked case the two differ.
            EXPECT_EQ(error, ExplicitIntelligenceAssetRegistrationError(
                                 ExplicitIntelligenceAssetRegistrationError::Kind::unavailableOrUnsupported, c.resolved));
            EXPECT_EQ(std::string(error.what()), "The selected file is unavailable or unsupported: " + c.resolved);
        }
        EXPECT_EQ(sql("SELECT canonical_path FROM monitored_directories"), media);
        EXPECT_EQ(sql("SELECT canonical_path FROM asset_locations WHERE availability = 'available'"), media + "/Walk.mov");
    }
    EXPECT_EQ(sql("SELECT needs_full_scan FROM change_cursors"), "1") << "the last pass saw a file changing";
}

TEST_F(ExplicitAssetRegistrarTest, AMonitoredFolderKeepsItsIdAndCursorAndIsReconciledAgain) {
    writeFile(media + "/Interview.m4a", "audio");
    // Switching on a capability is the other way a folder becomes monitored. It leaves the
    // bookmark and volume identifier empty, which is the starting point the registration has to
    // complete.
    const std::string id = library->setCapability("transcription", true, media, {}, now);
    ASSERT_EQ(sql("SELECT bookmark IS NULL, volume_identifier IS NULL FROM monitored_directories"), "1|1");
    const LibraryIntelligenceTarget first = registrar().registerFile(media + "/Interview.m4a");
    // The same id means the existing row was updated and not replaced, so the capability attached
    // to it stays enabled.
    EXPECT_EQ(directoryIDAt(media), id);
    EXPECT_EQ(sql("SELECT bookmark IS NULL, volume_identifier IS NULL FROM monitored_directories"), "0|0")
        << "the missing evidence is filled";
    EXPECT_EQ(sql("SELECT enabled FROM directory_capabilities"), "1");

    // Change monitoring had come this far; the registration keeps its place.
    library->write([&](Connection& db) { db.execute("UPDATE change_cursors SET last_event_id = 77"); });
    // Added after the first registration, so an asset for it can come from nothing but a second
    // census.
    writeFile(media + "/Arrived.mov", "video");
    const LibraryIntelligenceTarget again = registrar().registerFile(media + "/Interview.m4a");
    EXPECT_EQ(again, first);
    // Resetting the cursor to 0 would lose the place of change monitoring, so 77 has to survive
    // the registration.
    EXPECT_EQ(sql("SELECT last_event_id FROM change_cursors"), "77");
    EXPECT_NE(sql("SELECT asset_id FROM asset_locations WHERE canonical_path = '" + media + "/Arrived.mov'"), "")
        << "a known file still reconciles its folder";
}

TEST_F(ExplicitAssetRegistrarTest, AStableFileInAChangingFolderIsReturnedAndTheFolderMarkedForAFullScan) {
    writeFile(media + "/Interview.m4a", "audio");
    writeFile(media + "/Copying.mov", "v");
    // The neighbour grows from 1 byte to 20 between the censuses while the chosen file keeps its
    // content, so one file of the folder is unstable and the other can be returned.
    betweenCensuses = [&] { writeFile(media + "/Copying.mov", "video still arriving"); };
    const LibraryIntelligenceTarget target = registrar().registerFile(media + "/Interview.m4a");
    EXPECT_EQ(target.canonicalPath, media + "/Interview.m4a");
    EXPECT_EQ(sql("SELECT needs_full_scan FROM change_cursors"), "1");
    // The changing file gets no location at all for now; the full scan mark is what remembers that
    // the folder still has something to look at.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM asset_locations WHERE canonical_path = '" + media + "/Copying.mov'"), "0");
}

TEST_F(ExplicitAssetRegistrarTest, StoreAndCensusErrorsPassThroughAndKeepWhatWasDone) {
    try {
        // A relative path is refused before the folder is written, hence no monitored folder
        // below.
        registrar().registerFile("Media/Interview.m4a");
        ADD_FAILURE() << "a relative path was registered";
    } catch (const LibraryStoreError& error) {
        EXPECT_EQ(error.kind(), LibraryStoreError::Kind::invalidAbsolutePath);
    }
    EXPECT_EQ(sql("SELECT COUNT(*) FROM monitored_directories"), "0");

    try {
        // The path is absolute but its folder is not on disk. The folder is stored before the
        // census runs, so the census error leaves the row in place.
        registrar().registerFile(root + "/Unplugged/Interview.m4a");
        ADD_FAILURE() << "a file of a missing folder was registered";
    } catch (const DirectoryCensusError& error) {
        EXPECT_EQ(error.kind(), DirectoryCensusError::Kind::unavailableRoot);
    }
    EXPECT_EQ(sql("SELECT canonical_path FROM monitored_directories"), root + "/Unplugged")
        << "the folder registered before the census failed stays registered";
}

}  // namespace
}  // namespace tovrin
