// tovrin-dev tags sheet end to end: the sheet drawn offscreen over a seeded
// tag database, its picture written and its rows printed; a database that
// cannot be opened fails with the tags commands' error.
#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/tool_runner.h"

#include <QImage>

namespace tovrin {
namespace {

// Drives the command through run(), which hands the tool an offscreen platform and keeps its
// runtime, config and data folders inside the test's scratch folder. The first test seeds a
// database with the base fixture's helpers, gives up its own store and writer, and then reads back
// the JSON the tool printed and the picture it saved. The second checks that a failed run leaves
// no picture behind.
class TagsSheetCommandTest : public test::TagStoreTest {
protected:
    test::ToolResult run(const std::vector<std::string>& args) {
        return test::runTovrinDev(args,
                                  {{"QT_QPA_PLATFORM", "offscreen"},
                                   {"XDG_RUNTIME_DIR", m_dir.path().string()},
                                   {"XDG_CONFIG_HOME", (m_dir / "config").string()},
                                   {"XDG_DATA_HOME", (m_dir / "data").string()}},
                                  m_dir.path());
    }
};

TEST_F(TagsSheetCommandTest, DrawsTheSheetOverATagDatabaseAndPrintsItsRows) {
    const UserTag beach = tag("Beach");
    tag("Old");
    tagged(observe(file("A/one.mov")), {beach});
    tagged(observe(file("B/two.mov")), {beach}, MomentInterval(0, 3));
    const auto volumes = m_dir / "volumes.json";
    // The fixture's volume: the scratch folder with a UUID and persistent ids.
    std::ofstream(volumes) << Json{{m_root, {{"uuid", test::kVolumeUUID}, {"supportsPersistentIDs", true},
                                             {"removable", false}}}}.dump();
    // The fixture gives up its store and writer before the tool opens the same database by path,
    // so all seeding has to be done by here.
    m_store.reset();
    m_writer.reset();

    const auto picture = m_dir / "sheet.png";
    const auto result = run({"tags", "sheet", "--db", m_database.string(), "--volume-facts", volumes.string(),
                             "--screenshot", picture.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const QImage image(QString::fromStdString(picture.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(520, 440));
    const Json out = json::parse(result.out);
    // Beach is on one whole file in A and on a Moment of another file in B: two files, one Moment,
    // two folders. Old was created but put on nothing, and still gets a row, with zeros.
    EXPECT_EQ(out["rows"], Json::parse(R"([{"name": "Beach", "files": 2, "moments": 1, "folders": 2},
                                           {"name": "Old", "files": 0, "moments": 0, "folders": 0}])"));
    EXPECT_EQ(out["unavailable"], 0);
    EXPECT_TRUE(out["message"].is_null());

    const auto filtered = run({"tags", "sheet", "--db", m_database.string(), "--volume-facts", volumes.string(),
                               "--filter", "OL", "--screenshot", picture.string()});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    // The filter ignores case: "OL" keeps Old and drops Beach, which leaves one row.
    EXPECT_EQ(json::parse(filtered.out)["rows"].size(), 1u);
}

TEST_F(TagsSheetCommandTest, ADatabaseThatCannotBeOpenedFails) {
    const auto folder = m_dir / "not-a-database";
    // A directory under the database's name makes the path exist while it cannot be opened as a
    // file, so the run fails at opening.
    fs::create_directories(folder / "user-tags.sqlite");
    const auto result = run({"tags", "sheet", "--db", (folder / "user-tags.sqlite").string(), "--screenshot",
                             (m_dir / "x.png").string()});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(fs::exists(m_dir / "x.png"));
}

}  // namespace
}  // namespace tovrin
