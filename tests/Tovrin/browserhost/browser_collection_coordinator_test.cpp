// The grid's and strip's headless rules: the wheel stepper, the leading
// visible item, move targets and scrolling into view as tables; the
// coordinator's selection callbacks, drag writer and drop mark over a real state.
#include "Tovrin/browserhost/browser_collection_coordinator.h"

#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/browserhost/browser_interaction_trace.h"

#include "tests/Tovrin/browserhost/browser_host_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using namespace browserhost_test;
namespace fs = std::filesystem;

// A step falls due at every 25 points pushed, and a positive delta steps back. Three pushes of 10
// sum to 30, so the third gives -1 and keeps 5. A push the other way drops that rest before it
// counts: after the 5, a delta of -3 leaves -3, not 2.
TEST(ScrollWheelStepperTest, StepsCarryTheRestUntilTheDirectionTurns) {
    const struct {
        const char* name;
        std::vector<double> deltas;
        std::vector<int> steps;
        double left;
    } cases[] = {
        {"three small pushes make one step back", {10, 10, 10}, {0, 0, -1}, 5},
        {"a turn discards the rest", {10, 10, 10, -3}, {0, 0, -1, 0}, -3},
        {"exactly one threshold", {25}, {-1}, 0},
        {"two and a bit", {60}, {-2}, 10},
        {"towards the bottom steps forward", {-30, -20}, {1, 1}, 0},
        {"nothing moves nothing", {0}, {0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stepper for each row, as the rest it carries would otherwise count towards the
        // next row's first delta.
        ScrollWheelStepper stepper;
        std::vector<int> steps;
        for (double delta : c.deltas) steps.push_back(stepper.step(delta));
        EXPECT_EQ(steps, c.steps);
        // The steps alone can't show that a turn discards the rest: kept or discarded, 5 and -3
        // give no step. Only the remaining amount tells the two apart.
        EXPECT_DOUBLE_EQ(stepper.accumulated, c.left);
    }
}

TEST(ScrollWheelStepperTest, WheelNotchesAndPixelsBecomePoints) {
    // An angle of 120, one wheel notch in Qt, becomes 25 points, which is exactly one threshold of
    // the stepper, so a notch moves one step. The sign is kept, and a nonzero pixel delta replaces
    // the angle altogether.
    EXPECT_DOUBLE_EQ(wheelPoints(120, 0), 25);
    EXPECT_DOUBLE_EQ(wheelPoints(-240, 0), -50);
    EXPECT_DOUBLE_EQ(wheelPoints(120, 7), 7) << "a device's pixels win";
}

// Vertically the smallest top leads, but tops within one point count as one row and then the
// smaller left edge decides: tops of 0.5 and 0 are a tie, so item 4 at x 0 beats item 5 at x 216.
// Tops of -2 and 0 are two rows, so item 5 leads.
TEST(BrowserLeadingItemTest, TheTopRowsLeftmostLeadsWithinOnePoint) {
    using Visible = std::vector<std::pair<int, QRectF>>;
    const struct {
        const char* name;
        BrowserHostScrollAxis axis;
        Visible visible;
        // An index at or past this count is skipped even when it is placed highest: with 10 items,
        // index 12 at the top loses to index 3 below it.
        int count;
        std::optional<int> leading;
    } cases[] = {
        {"half a point apart is one row: the leftmost leads", BrowserHostScrollAxis::vertical,
         {{5, QRectF(216, 0.5, 200, 220)}, {4, QRectF(0, 0, 200, 220)}, {8, QRectF(0, 236, 200, 220)}}, 10, 4},
        {"more than a point apart: the higher leads", BrowserHostScrollAxis::vertical,
         {{5, QRectF(216, -2, 200, 220)}, {4, QRectF(0, 0, 200, 220)}}, 10, 5},
        {"a tie keeps the first met", BrowserHostScrollAxis::vertical,
         {{6, QRectF(0, 0, 200, 220)}, {4, QRectF(0, 0.5, 200, 220)}}, 10, 6},
        {"the strip: the leftmost leads", BrowserHostScrollAxis::horizontal,
         {{3, QRectF(300, 0, 136, 128)}, {2, QRectF(152, 0, 136, 128)}}, 10, 2},
        {"items beyond the list do not count", BrowserHostScrollAxis::vertical,
         {{12, QRectF(0, 0, 200, 220)}, {3, QRectF(0, 240, 200, 220)}}, 10, 3},
        {"nothing visible", BrowserHostScrollAxis::vertical, {}, 10, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(browserLeadingItem(c.axis, c.visible, c.count), c.leading);
    }
}

// With no current item a forward step enters at the first item and a backward step at the last. A
// longer step is clamped to the list, so 3 plus 9 in 5 items gives 4. Where the clamped target is
// the current item, as with 4 plus 1 in 5, there is no move and the answer is empty, as it is for
// a step of 0 or an empty list.
TEST(BrowserCollectionMoveTest, TargetsAndScrollOrigins) {
    const struct {
        std::optional<int> current;
        int step, count;
        std::optional<int> target;
    } moves[] = {
        {std::nullopt, 1, 5, 0}, {std::nullopt, -1, 5, 4}, {4, 1, 5, std::nullopt}, {0, -1, 5, std::nullopt},
        {1, 3, 5, 4},            {1, 3, 9, 4},             {2, 0, 5, std::nullopt}, {std::nullopt, 1, 0, std::nullopt},
        {3, 9, 5, 4},
    };
    for (const auto& c : moves)
        EXPECT_EQ(browserCollectionMoveTarget(c.current, c.step, c.count), c.target)
            << "from " << c.current.value_or(-1) << " by " << c.step << " in " << c.count;

    // The margin of 24 is added on the side the item is scrolled in from: 500 + 220 + 24 - 400
    // gives an origin of 344, and 100 - 24 gives 76. The result is then held between 0 and content
    // minus visible length: 10 - 24 becomes 0, and 1900 + 100 + 24 - 400 = 1624 becomes 1600. An
    // item wholly in view, 100 to 320 within 50 to 450, needs no scrolling and yields no origin.
    const struct {
        double start, length, visibleStart, visibleLength, content;
        std::optional<double> origin;
    } scrolls[] = {
        {500, 220, 0, 400, 2000, 344},   // below: its end plus 24 at the bottom
        {100, 220, 300, 400, 2000, 76},  // above: 24 above it
        {10, 220, 300, 400, 2000, 0},    // never before the start
        {1900, 100, 0, 400, 2000, 1600}, // never past the end
        {100, 220, 50, 400, 2000, std::nullopt},
    };
    for (const auto& c : scrolls)
        EXPECT_EQ(browserScrollIntoView(c.start, c.length, c.visibleStart, c.visibleLength, c.content), c.origin)
            << "item at " << c.start;
}

// Member order matters here: the folder, services, state and coordinator are built from the
// members above them and destroyed in reverse, so the state outlives the coordinator that points
// to it and the temporary folder outlives them all.
class BrowserCollectionCoordinatorTest : public ::testing::Test {
protected:
    BrowserCollectionCoordinatorTest() {
        // Only the temporary root is resolved, because canonical needs an existing path and Clips
        // is created on the next line. Resolved paths let the destinations be compared as plain
        // paths later.
        m_folder = fs::canonical(m_temp.path()) / "Clips";
        fs::create_directories(m_folder / "Photos");
        for (const char* name : {"a.mov", "b.mov", "c.mov"}) std::ofstream(m_folder / name) << name;
        std::ofstream(fs::canonical(m_temp.path()) / "incoming.txt") << "x";
        // This order fixes the rows the tests use: 0 is the folder Photos, 1 to 3 are the files a,
        // b and c.
        m_items = {fileItem(m_folder / "Photos", MediaKind::folder, true), fileItem(m_folder / "a.mov"),
                   fileItem(m_folder / "b.mov"), fileItem(m_folder / "c.mov")};
        m_state.locationsDestination().setLibraryDestination(LibraryDestination::directory(m_folder));
        m_state.locationsDestination().setCurrentFolder(m_folder);
        m_state.browserListing().setFolderSnapshot(FolderSnapshot{m_folder, m_items});
        // The recorder logs into m_calls, which is where the tests look for what the coordinator
        // asked of the state.
        m_coordinator.setStateCalls(std::make_shared<test::RecordingBrowserHostCalls>(m_calls));
        m_coordinator.updateItems(m_items);
    }
    // The dragged file lies beside Clips, not in it, so a move into Clips or one of its folders is
    // a real change of place and is not refused.
    BrowserDragInfo drag() const {
        return {{fs::canonical(m_temp.path()) / "incoming.txt"}, Qt::CopyAction | Qt::MoveAction, Qt::NoModifier};
    }
    // The drop mark is observed through the accessible description, which changes from the help
    // text to the feedback text while a card is marked.
    QString description(int row) const {
        return m_coordinator.model().index(row, 0).data(Qt::AccessibleDescriptionRole).toString();
    }

    test::TempFolder m_temp;
    fs::path m_folder;
    std::vector<FileItem> m_items;
    test::AppStateServices m_services{m_temp / "support", m_temp / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    AppState m_state{m_services.inputs};
    std::vector<Json> m_calls;
    BrowserCollectionCoordinator m_coordinator{&m_state};
};

// The primary depends on the direction of the change: adding 3, 1 and 2 makes row 3 primary, while
// leaving 1 and 2 after a removal makes row 1 primary.
TEST_F(BrowserCollectionCoordinatorTest, NativeSelectionPicksItsPrimaryAndIsIgnoredDuringWrites) {
    m_coordinator.nativeSelectionAdded({3, 1, 2}, {0, 1, 2, 3});
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), m_items[3].id) << "the highest newly selected";
    EXPECT_EQ(m_state.browserSelection().selectedItemIDs().size(), 4u);
    m_coordinator.nativeSelectionRemoved({1, 2});
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), m_items[1].id) << "the lowest left";
    m_coordinator.nativeSelectionRemoved({});
    EXPECT_TRUE(m_state.browserSelection().selectedItemIDs().empty());

    const std::size_t calls = m_calls.size();
    {
        BrowserHostCoordinatorBase::NativeSelectionSync sync(m_coordinator);
        m_coordinator.nativeSelectionAdded({2}, {2});
    }
    {
        // The count is compared after this scope has closed, so a removal that was merely put off
        // until the end of the update would be caught as well.
        BrowserHostCoordinatorBase::ExternalUpdate update(m_coordinator);
        m_coordinator.nativeSelectionRemoved({});
    }
    EXPECT_EQ(m_calls.size(), calls) << "the host's own writes do not echo";
}

TEST_F(BrowserCollectionCoordinatorTest, TheDropMarkMovesBetweenFolderCardsAndIsClearedOnAFileAndOnTheEnd) {
    fs::create_directories(m_folder / "Other");
    m_items.push_back(fileItem(m_folder / "Other", MediaKind::folder, true));
    m_coordinator.updateItems(m_items);
    QSignalSpy changed(&m_coordinator.model(), &QAbstractItemModel::dataChanged);
    // The unmarked text is kept as a baseline, to prove later that the mark was taken off the
    // first card again.
    const QString help = description(0);
    EXPECT_EQ(help, "Select this item, or activate it to open Photos");

    ASSERT_TRUE(m_coordinator.validateDrop(0, drag()));
    EXPECT_EQ(m_coordinator.browserDropFeedbackView(), 0);
    EXPECT_EQ(description(0), "Move to Photos");
    ASSERT_TRUE(m_coordinator.validateDrop(4, drag()));
    EXPECT_EQ(description(4), "Move to Other");
    EXPECT_EQ(description(0), help) << "the mark left the first card";
    // Row 1 is a file. The refusal must clear the card's mark and the state's feedback text
    // together, or one of them would keep naming Other.
    EXPECT_EQ(m_coordinator.validateDrop(1, drag()), std::nullopt);
    EXPECT_EQ(m_coordinator.browserDropFeedbackView(), std::nullopt);
    EXPECT_EQ(m_state.fileActions().browserDropFeedback(), std::nullopt);
    // At least one change each for marking Photos, moving on to Other and clearing it; whether the
    // move is reported in one signal or two is left open.
    EXPECT_GE(changed.count(), 3);

    // No row means the background. The drop is valid and goes to the folder shown, yet the
    // feedback view is a row, so there is none to name.
    const auto background = m_coordinator.validateDrop(std::nullopt, drag());
    ASSERT_TRUE(background);
    EXPECT_EQ(background->destination, m_folder);
    EXPECT_EQ(m_coordinator.browserDropFeedbackView(), std::nullopt) << "no card carries the background's mark";
    // The card is marked again first, so that the end of the session has something to clear.
    ASSERT_TRUE(m_coordinator.validateDrop(0, drag()));
    m_coordinator.draggingSessionEnded(0);
    EXPECT_EQ(m_coordinator.browserDropFeedbackView(), std::nullopt);
    // A row past the five items is taken like the background, unlike the row of a file, which was
    // refused above.
    EXPECT_TRUE(m_coordinator.acceptDrop(9, drag())) << "beyond the items: the folder shown";
    EXPECT_EQ(m_calls.back().at("destination").get<std::string>(), m_folder.string());
}

TEST_F(BrowserCollectionCoordinatorTest, WithTheRecorderTheWriterAndDropsWriteTheirLines) {
    EXPECT_TRUE(m_coordinator.validateDrop(0, drag()));
    auto recorder = std::make_shared<UITestDragEventRecorder>(m_temp.path() / "trace");
    // The first validation ran with no shared recorder, and creating a recorder does not by itself
    // create its file.
    EXPECT_FALSE(fs::exists(recorder->fileURL())) << "no line without the recorder";
    UITestDragEventRecorder::setShared(recorder);
    EXPECT_TRUE(m_coordinator.dragURLWriter(1));
    EXPECT_FALSE(m_coordinator.dragURLWriter(9));
    EXPECT_TRUE(m_coordinator.validateDrop(0, drag()));
    EXPECT_TRUE(m_coordinator.acceptDrop(0, drag()));
    // The shared recorder is global to the process, so it is taken away again before the test
    // ends; otherwise later tests would write into this test's folder.
    UITestDragEventRecorder::setShared(nullptr);
    std::ifstream log(recorder->fileURL());
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Comparing the whole text also proves what is absent: no line for the refused writer of row
    // 9, none for the validation before the recorder was set, and no second validate line from the
    // accepted drop.
    EXPECT_EQ(text,
              "collection-writer item=a.mov\ncollection-validate destination=Photos operation=move\n"
              "collection-perform destination=Photos operation=move\n");
}

}  // namespace
}  // namespace tovrin
