// The remembered rotations: what a write stores and a read gives, the
// eviction of the oldest written past 2000, which changes of a file keep or
// lose its entry, files without a fingerprint, the two stores apart, a
// damaged map, and writes from two threads.
#include "Tovrin/mediaviewers/image_rotation_store.h"

#include "tests/support/injected_volumes.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <fstream>
#include <thread>
#include <utime.h>

namespace tovrin {
namespace {

// Runs ImageRotationStore against real files and a real settings file in a temporary folder. The
// stores made by store() share one QSettings object, the injected volume facts and the fixture's
// clock, so a test can move the time or overwrite the stored text and see a store that already
// exists react to it. Fingerprints come from files on disk, which is why file() writes real ones
// and the tests rename, touch and extend them.
class ImageRotationStoreTest : public ::testing::Test {
protected:
    ImageRotationStoreTest()
        : defaults(std::make_shared<QSettings>(QString::fromStdString((folder / "Tovrin.conf").string()),
                                               QSettings::IniFormat)),
          volumes(test::volumeAt(folder.path(), true)) {}

    // The stream is a temporary, closed at the end of its statement, so the content is on disk
    // before a caller takes a fingerprint. A file of that name that already exists is truncated.
    std::filesystem::path file(const std::string& name, const std::string& content = "picture") {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The clock reads the fixture's field at call time, so ++now reaches stores made earlier. The
    // captured this means that a store must not outlive the fixture.
    ImageRotationStore store(const char* key = ImageRotationStore::kManualRotationsKey) {
        return ImageRotationStore(defaults, key, volumes, [this] { return now; });
    }
    // What a later launch reads: a fresh settings object on the file.
    QString storedText(const char* key) const {
        // QSettings holds changes back, so they are written out before the file is read through
        // another object.
        defaults->sync();
        return QSettings(defaults->fileName(), QSettings::IniFormat).value(key).toString();
    }

    // Must stay the first member: members are built in declaration order, and both defaults and
    // volumes take their paths from it.
    test::TempFolder folder;
    std::shared_ptr<QSettings> defaults;
    std::shared_ptr<InjectedVolumeFacts> volumes;
    std::int64_t now = 1'700'000'000;
};

TEST_F(ImageRotationStoreTest, WritesAreNormalisedAndReadsGiveWhatWasStored) {
    // 450 comes back as 450 - 360 = 90 and a full turn as 0. Each negative case ends as -1, even
    // -720, which is two whole turns.
    const struct {
        std::int64_t written;
        std::int64_t read;
    } cases[] = {{90, 90}, {450, 90}, {360, 0}, {0, 0}, {359, 359}, {-90, -1}, {-1, -1}, {-720, -1}};
    auto rotations = store();
    const auto path = file("a.jpg");
    // The writes go to one file and replace each other, so -720, the last case, leaves the single
    // entry {-1, now} that is checked below.
    for (const auto& c : cases) {
        rotations.setRotation(c.written, path);
        EXPECT_EQ(rotations.rotation(path), c.read) << "written " << c.written;
    }
    const auto fingerprint = rotations.fingerprint(path);
    ASSERT_TRUE(fingerprint);
    EXPECT_EQ(ImageRotationStore::decodeEntries(storedText(ImageRotationStore::kManualRotationsKey).toStdString()),
              (ImageRotationStore::Entries{{*fingerprint, {-1, now}}}))
        << "one JSON object of [degrees, seconds], read back by a later launch";

    // Written by other means.
    const struct {
        // Reading also reduces whole turns, 400 to 40, but leaves -5 alone where a write would
        // have made it -1. An empty list has no degrees to give, while a list without a time still
        // reads.
        const char* list;
        std::optional<std::int64_t> read;
    } stored[] = {{"[400, 1]", 40}, {"[]", std::nullopt}, {"[-5, 1]", -5}, {"[270]", 270}};
    for (const auto& s : stored) {
        // Set through the shared settings object behind the store's back, so the store has to look
        // at the settings again on each read.
        defaults->setValue(ImageRotationStore::kManualRotationsKey,
                           QString::fromStdString("{\"" + *fingerprint + "\": " + s.list + "}"));
        EXPECT_EQ(rotations.rotation(path), s.read) << s.list;
    }
}

TEST_F(ImageRotationStoreTest, TheOldestWrittenEntryGoesPastTwoThousand) {
    ImageRotationStore::Entries full;
    // Entry i is dated 1000 + i. Two older entries come in below and two of these go out, which
    // leaves the map exactly at its limit, so the next new file is the first to exceed it.
    for (std::size_t i = 0; i < ImageRotationStore::kMaximumEntryCount; ++i)
        full["other:" + std::to_string(i)] = {90, std::int64_t(1000 + i)};
    full["other:oldest"] = {180, 10};
    full["other:undated"] = {};  // counts as written at 0
    full.erase("other:0");
    full.erase("other:1");
    ASSERT_EQ(full.size(), ImageRotationStore::kMaximumEntryCount);
    defaults->setValue(ImageRotationStore::kManualRotationsKey,
                       QString::fromStdString(ImageRotationStore::encodeEntries(full)));

    auto rotations = store();
    const auto path = file("new.jpg");
    // This is entry 2001. The undated one counts as 0 and goes before other:oldest at 10.
    rotations.setRotation(90, path);
    auto entries = rotations.entries();
    EXPECT_EQ(entries.size(), ImageRotationStore::kMaximumEntryCount);
    EXPECT_FALSE(entries.contains("other:undated"));
    EXPECT_TRUE(entries.contains("other:oldest"));
    EXPECT_TRUE(entries.contains(*rotations.fingerprint(path)));

    ++now;
    // newer.jpg holds the same bytes as new.jpg yet must be an entry of its own, or nothing would
    // be evicted. other:oldest at 10 goes, and other:2 at 1002 is then the oldest.
    rotations.setRotation(180, file("newer.jpg"));
    entries = rotations.entries();
    EXPECT_EQ(entries.size(), ImageRotationStore::kMaximumEntryCount);
    EXPECT_FALSE(entries.contains("other:oldest"));
    EXPECT_TRUE(entries.contains("other:2"));
    EXPECT_EQ(rotations.rotation(path), 90);
}

TEST_F(ImageRotationStoreTest, ARenameKeepsTheEntryWhileANewSizeOrTimeLosesIt) {
    auto rotations = store();
    const auto path = file("a.jpg");
    rotations.setRotation(270, path);

    std::filesystem::create_directory(folder / "moved");
    const auto moved = folder / "moved" / "renamed.jpg";
    std::filesystem::rename(path, moved);
    EXPECT_EQ(rotations.rotation(moved), 270) << "same volume, same inode and birth";

    const auto before = std::filesystem::last_write_time(moved);
    std::filesystem::last_write_time(moved, before + std::chrono::seconds(5));
    EXPECT_EQ(rotations.rotation(moved), std::nullopt) << "new modification time";
    // Putting the old time back finds the entry again, so the failed read in between did not
    // remove it.
    std::filesystem::last_write_time(moved, before);
    EXPECT_EQ(rotations.rotation(moved), 270);

    std::ofstream(moved, std::ios::binary | std::ios::app) << "more";
    // Appending moved the modification time as well. It is put back so that the size, 7 bytes
    // grown to 11, is the one difference tested.
    std::filesystem::last_write_time(moved, before);
    EXPECT_EQ(rotations.rotation(moved), std::nullopt) << "new size";
}

TEST_F(ImageRotationStoreTest, AFileWithoutAFingerprintReadsNothingAndWritesNothing) {
    const auto path = file("a.jpg");
    const struct {
        const char* name;
        std::shared_ptr<InjectedVolumeFacts> volumes;
    } cases[] = {
        {"inode numbers made up at mount", test::volumeAt(folder.path(), false)},
        {"no UUID, only a fallback identity", [&] {
             VolumeFacts facts;
             // The volume is mounted at the temporary folder itself, so the file does lie on a
             // known volume and the lookup gets as far as its identity.
             facts.mountPoint = std::filesystem::canonical(folder.path()).string();
             facts.fallbackIdentifier = "mount:tmpfs:0000000000000000:tmpfs:%2Ftmp";
             return std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{facts});
         }()},
        {"no volume at all", std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{})},
    };
    for (const auto& c : cases) {
        ImageRotationStore rotations(defaults, ImageRotationStore::kManualRotationsKey, c.volumes);
        EXPECT_EQ(rotations.fingerprint(path), std::nullopt) << c.name;
        rotations.setRotation(90, path);
        EXPECT_EQ(rotations.rotation(path), std::nullopt) << c.name;
        // The cases share one settings file, so the key must still be absent after each of them.
        EXPECT_FALSE(defaults->contains(ImageRotationStore::kManualRotationsKey)) << c.name;
    }
    // Here the volume is a good one, and it is the missing file that gives no fingerprint.
    EXPECT_EQ(store().fingerprint(folder / "missing.jpg"), std::nullopt);
}

// Both stores use the same settings object and the same volume facts, so the key alone keeps their
// entries for one file apart.
TEST_F(ImageRotationStoreTest, TheTwoStoresNeverShare) {
    auto manual = store(ImageRotationStore::kManualRotationsKey);
    auto guesses = store(ImageRotationStore::kUprightGuessesKey);
    const auto path = file("a.jpg");
    manual.setRotation(90, path);
    EXPECT_EQ(guesses.rotation(path), std::nullopt);
    guesses.setRotation(-1, path);
    EXPECT_EQ(manual.rotation(path), 90);
    EXPECT_EQ(guesses.rotation(path), -1);
    // Ties the key to the format version: raising the number without changing the key fails here.
    EXPECT_EQ(std::string(ImageRotationStore::kUprightGuessesKey),
              ImageRotationStore::kUprightGuessesKeyPrefix + std::to_string(ImageRotationStore::kUprightGuessFormatVersion));
}

TEST_F(ImageRotationStoreTest, ADamagedMapReadsAsEmptyAndTheNextWriteReplacesIt) {
    auto rotations = store();
    const auto path = file("a.jpg");
    const auto other = file("b.jpg", "other");
    rotations.setRotation(90, path);
    const std::string fingerprint = *rotations.fingerprint(path);
    // The first two texts hold a good entry for a.jpg beside a bad one, and still nothing may be
    // read: one bad entry discards the whole map.
    for (const char* damaged : {R"({"%s": [90, 1], "x": ["ninety"]})", R"({"%s": [90, 1], "x": 90})",
                                R"({"%s": [90.5, 1]})", R"([["%s", 90]])", "not json", R"({"%s": [90, 1])"}) {
        std::string text = damaged;
        if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, fingerprint);
        defaults->setValue(ImageRotationStore::kManualRotationsKey, QString::fromStdString(text));
        EXPECT_EQ(rotations.rotation(path), std::nullopt) << damaged;
        EXPECT_TRUE(ImageRotationStore::decodeEntries(text).empty()) << damaged;
    }
    // The settings still hold the last damaged text, without its closing brace. The write starts
    // from an empty map, so b.jpg's entry stands alone afterwards.
    rotations.setRotation(180, other);
    EXPECT_EQ(rotations.entries(), (ImageRotationStore::Entries{{*rotations.fingerprint(other), {180, now}}}));
    // Two items on purpose, because Qt converts a list of exactly one string into that string.
    defaults->setValue(ImageRotationStore::kManualRotationsKey, QStringList{"a", "b"});
    EXPECT_EQ(rotations.rotation(other), std::nullopt) << "not a text at all";
}

TEST_F(ImageRotationStoreTest, TwoThreadsWritingLoseNothing) {
    constexpr int kPerThread = 40;
    auto rotations = store();
    std::vector<std::filesystem::path> paths;
    // The files are made before the threads start, so the threads share nothing but the store and
    // data they only read.
    for (int i = 0; i < 2 * kPerThread; ++i) paths.push_back(file("p" + std::to_string(i) + ".jpg", std::to_string(i)));
    // The ranges 0 to 39 and 40 to 79 do not overlap, but each write changes the same stored map.
    // If reading, adding and writing back were not one step, one thread would overwrite the
    // other's entry. 80 entries are far below the limit, so eviction cannot explain a missing one.
    auto write = [&](int first) {
        for (int i = first; i < first + kPerThread; ++i) rotations.setRotation(90 * (i % 4), paths[std::size_t(i)]);
    };
    std::thread a(write, 0);
    std::thread b(write, kPerThread);
    a.join();
    b.join();
    EXPECT_EQ(rotations.entries().size(), std::size_t(2 * kPerThread));
    for (int i = 0; i < 2 * kPerThread; ++i) EXPECT_EQ(rotations.rotation(paths[std::size_t(i)]), 90 * (i % 4));
}

}  // namespace
}  // namespace tovrin
