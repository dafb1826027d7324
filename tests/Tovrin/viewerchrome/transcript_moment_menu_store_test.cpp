// The transcript panel's Moment menu over the real tag controller and a tag
// database in a scratch folder: setting the end of a two-tag Moment at the
// playhead, the controller's refusals in its own words, and removing a
// Moment of two tags in one change.
#include "Tovrin/viewerchrome/transcript_moment_menu.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"

#include "tests/support/event_wait.h"

#include <QSignalSpy>
#include <QTest>

namespace tovrin {
namespace {

using test::TagStoreTest;

class TranscriptMomentMenuStoreTest : public TagStoreTest {
protected:
    TaskLauncher m_launcher{2};
    std::unique_ptr<UserTagController> m_controller;
    void SetUp() override {
        TagStoreTest::SetUp();
        m_controller = std::make_unique<UserTagController>(m_launcher, m_store);
    }

    // The Moment's menu as the panel builds it for this file.
    TaggedMomentMenuContent menu(const std::string& path, const ViewerTagRange& range, double playhead,
                                 double duration) {
        TranscriptMomentMenuHost host;
        host.mediaURL = std::filesystem::path(path);
        host.mediaDuration = duration;
        host.playhead = [playhead] { return playhead; };
        host.tagEdits = std::make_shared<UserTagControllerMomentEdits>(*m_controller);
        return transcriptMomentMenuContent(range, host);
    }
    // Runs the action; one that changes the store is waited for until its
    // change has ended (the source check before it runs off the main thread).
    void runAndSettle(const std::function<void()>& action, bool changes) {
        QSignalSpy finished(m_controller.get(), &UserTagController::changeFinished);
        action();
        if (changes) { ASSERT_TRUE(finished.count() > 0 || finished.wait(test::eventWaitMs())); }
    }
};

TEST_F(TranscriptMomentMenuStoreTest, SetEndTrimsBothTagsOfTheMomentOrSaysWhyNot) {
    const UserTag beach = tag("Beach"), sunny = tag("Sunny");
    const struct {
        const char* name;
        double playhead, duration;
        std::optional<MomentInterval> stored;  // none: refused
    } cases[] = {
        {"inside", 15, 60, MomentInterval(10, 15)},
        {"before the start", 8, 60, std::nullopt},
        {"within the tolerance of the end", 20.0004, 60, std::nullopt},
        {"just past the media's end: onto it", 60.0005, 60, MomentInterval(10, 60)},
        {"further past the media's end", 60.002, 60, std::nullopt},
        {"unknown duration: no clamp", 70, 0, MomentInterval(10, 70)},
    };
    std::size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;  // a file of its own each, of another size
        const std::string path = file("Clips/clip" + std::to_string(n) + ".mov", std::string(n, 'x'));
        const UserTagSource clip = tagged(observe(path), {beach, sunny}, MomentInterval(10, 20));
        const ViewerTagRange range{MomentInterval(10, 20), {"Beach", "Sunny"},
                                   {beach.id.string(), sunny.id.string()}};
        m_controller->setErrorMessage(std::nullopt);
        const auto undoBefore = m_controller->undoActionName();
        runAndSettle(menu(path, range, c.playhead, c.duration).onTrimEnd, c.stored.has_value());

        const MomentInterval expected = c.stored.value_or(MomentInterval(10, 20));
        EXPECT_EQ(momentsOf(beach.id, clip.id), std::vector<MomentInterval>{expected});
        EXPECT_EQ(momentsOf(sunny.id, clip.id), std::vector<MomentInterval>{expected});
        if (c.stored) {
            EXPECT_EQ(m_controller->errorMessage(), std::nullopt);
            EXPECT_EQ(m_controller->undoActionName(), "Trim Moment");
            // One change for both tags: one undo brings both back.
            runAndSettle([&] { m_controller->undo(); }, true);
            EXPECT_EQ(momentsOf(beach.id, clip.id), std::vector<MomentInterval>{MomentInterval(10, 20)});
            EXPECT_EQ(momentsOf(sunny.id, clip.id), std::vector<MomentInterval>{MomentInterval(10, 20)});
        } else {
            EXPECT_EQ(m_controller->errorMessage(),
                      std::optional<std::string>("Move the playhead past the Moment\u2019s start before setting its end."));
            EXPECT_EQ(m_controller->undoActionName(), undoBefore);
        }
    }
}

TEST_F(TranscriptMomentMenuStoreTest, RemoveTakesTheMomentOffBothTagsInOneChange) {
    const UserTag beach = tag("Beach"), sunny = tag("Sunny");
    const std::string path = file("Clips/clip.mov");
    const UserTagSource clip = tagged(observe(path), {beach, sunny}, MomentInterval(10, 20));
    const ViewerTagRange range{MomentInterval(10, 20), {"Beach", "Sunny"}, {beach.id.string(), sunny.id.string()}};
    runAndSettle(menu(path, range, 15, 60).onRemove, true);
    EXPECT_EQ(m_controller->errorMessage(), std::nullopt);
    EXPECT_TRUE(momentsOf(beach.id, clip.id).empty());
    EXPECT_TRUE(momentsOf(sunny.id, clip.id).empty());
    EXPECT_EQ(m_controller->undoActionName(), "Remove Moments");
}

}  // namespace
}  // namespace tovrin
