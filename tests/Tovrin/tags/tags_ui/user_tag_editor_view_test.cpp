// The tag editor view as real widgets on the offscreen platform over a
// seeded tag database ("Beach" on A/first.mov and on a Moment of
// B/second.mov, "Sunny beach" on A/third.mov, "Old" on none), found by
// identifier: the prefix and spacing of each form, the empty line while
// loading and after, adding by Return, by the Add button and by an offered
// tag through the real store, a failed add, partial tags and Add to All,
// the token's menu, and the whole view disabled while a change runs.
#include "Tovrin/tags/tags_ui/user_tag_editor_view.h"

#include "Tovrin/tags/tag_controller/chosen_range.h"
#include "Tovrin/tags/tags_ui/user_tag_chip.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include "tests/Tovrin/tags/tags_ui/manage_tags_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_gate.h"
#include "tests/support/tool_runner.h"
#include "tests/support/widget_harness.h"

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <set>

namespace tovrin {
namespace {

// Works the tag editor view through its own widgets and reads the outcome from both the widgets
// and the store. In the fixture, show() builds a view over the controller's inspector editor,
// load() selects files and waits for them, and the two storeHas helpers look into the archive.
// Changes end some time after they are started and the view refreshes on a later turn of the event
// loop, so the tests wait with runEventsUntil instead of checking at once. Where a running change
// is itself the subject, m_gate holds it still. The gallery test at the end uses no fixture: it
// has the tool draw each named widget and examines the pictures.
QString q(const std::string& text) { return QString::fromStdString(text); }

class UserTagEditorViewTest : public test::ManageTagsFixture {
protected:
    std::unique_ptr<UserTagEditorView> m_view;
    test::TestGate m_gate;

    void SetUp() override {
        ManageTagsFixture::SetUp();
        test::useFixedFontAndLocale();
    }
    void TearDown() override {
        // The gate opens first, because a change still held in it would keep the controller busy
        // and the wait below could not succeed. The view is then destroyed before the base fixture
        // tears down, since it works on an editor that belongs to tags().
        m_gate.open();
        test::runEventsUntil([&] { return !tags().isBusy(); });
        m_view.reset();
        ManageTagsFixture::TearDown();
    }

    UserTagEditor& editor() { return tags().inspector(); }
    // A view of the given form over the inspector's editor, shown at a pane's width.
    UserTagEditorView& show(bool compact, bool focusOnAppear = false) {
        // A second call replaces the view and destroys the earlier one, so a reference returned
        // before must not be used after it.
        m_view = std::make_unique<UserTagEditorView>(editor(), compact, focusOnAppear, UserTagEditorView::MomentPicked{});
        m_view->resize(360, 400);
        m_view->show();
        return *m_view;
    }
    // Until the load has published its folder tags too.
    bool load(std::vector<UserTagSelection> selection) {
        bool finished = false;
        // Declared after the flag and therefore destroyed before it: the connection ends with this
        // object, so the lambda cannot write to the flag once load() has returned.
        QObject context;
        QObject::connect(&editor(), &UserTagEditor::loadFinished, &context, [&] { finished = true; });
        // The connection is already in place when select() runs, so a finish signalled at any
        // point from here on is seen.
        editor().select(std::move(selection));
        return test::runEventsUntil([&] { return finished && !editor().isLoading(); }) && settled();
    }
    // The view's refresh follows the editor on the next turn.
    static bool settled() {
        // Handles the events that are pending now and returns true in every case, so that it can
        // be chained in load() and wrapped in ASSERT_TRUE. It reports nothing about the view; the
        // checks that follow it do that.
        QCoreApplication::processEvents();
        return true;
    }
    static std::vector<UserTagSelection> wholeFiles(std::initializer_list<std::string> paths) {
        std::vector<UserTagSelection> out;
        for (const std::string& path : paths) out.push_back({path, UserTagExtent::wholeFile()});
        return out;
    }
    QWidget* byId(const std::string& identifier) const { return findByIdentifier(m_view.get(), q(identifier)); }
    // A line that is missing, hidden or without text reads as an empty string here, so the tests
    // compare with the exact words they expect.
    QString emptyLine() const {
        auto* line = qobject_cast<QLabel*>(byId(tagEditorIdentifier(m_view->isCompact(), ".current.empty")));
        return line && line->isVisible() ? line->text() : QString();
    }
    // Matches by id and counts whole-file assignments only: a tag that sits on just a Moment of
    // the file gives false.
    bool storeHas(const UserTag& tag, const UserTagSource& source) const {
        for (const UserTagAssignment& a : m_store->archive().assignments)
            if (a.tagID == tag.id && a.target.sourceID == source.id && a.target.extent.isWholeFile()) return true;
        return false;
    }
    // For names that a test types itself, where it has no tag or source id to hand. It joins tags,
    // assignments and sources by display name and path. The name must match exactly, case
    // included, and unlike storeHas() an assignment of any extent counts.
    bool storeHasName(const std::string& name, const std::string& path) const {
        const UserTagArchive archive = m_store->archive();
        for (const UserTag& tag : archive.tags) {
            if (tag.name.display() != name) continue;
            for (const UserTagAssignment& a : archive.assignments)
                for (const UserTagSource& s : archive.sources)
                    if (a.tagID == tag.id && a.target.sourceID == s.id && s.path == path) return true;
        }
        return false;
    }
};

TEST_F(UserTagEditorViewTest, EachFormHasItsPrefixAndSpacing) {
    const struct {
        bool compact;
        int spacing;
        const char* name;
        const char* prefix;
    } forms[] = {{true, 8, "inspector.tags.name", "inspector.tags"}, {false, 12, "tags.name", "tags"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.prefix);
        UserTagEditorView& view = show(form.compact);
        // Beach is on the first of these two files only. That makes it a partial tag, which is
        // what brings up the Add to All button looked for below.
        ASSERT_TRUE(load(wholeFiles({m_first.path, m_third.path})));
        EXPECT_EQ(view.stack()->layout()->spacing(), form.spacing);
        EXPECT_EQ(byId(form.name), view.nameField());
        EXPECT_EQ(tagEditorIdentifierPrefix(form.compact), form.prefix);
        const std::string p = form.prefix;
        const std::string beach = m_beach.name.key();
        for (const std::string& identifier :
             {p + ".range.summary", p + ".current", p + ".token." + beach, p + ".addToAll." + beach, p + ".add"}) {
            QWidget* found = byId(identifier);
            // A missing widget counts as a failure instead of being dereferenced, and EXPECT lets
            // the loop go on, so one run names every identifier that is not there.
            EXPECT_TRUE(found && found->isVisible()) << identifier;
        }
        // One file: its folder offers "Sunny beach".
        ASSERT_TRUE(load(wholeFiles({m_first.path})));
        // front() is called on this list just below and needs at least one group, so the test
        // stops here if there is none.
        ASSERT_FALSE(editor().scopedGroups().empty());
        for (const std::string& identifier : {p + ".choices." + editor().scopedGroups().front().title,
                                              p + ".suggestion." + m_sunny.name.key()}) {
            QWidget* found = byId(identifier);
            EXPECT_TRUE(found && found->isVisible()) << identifier;
        }
        // The other form's identifiers are nowhere.
        EXPECT_EQ(byId(InteractionID::Tags::name(!form.compact)), nullptr);
        // The message is set on the editor directly, which tests the error line in both forms
        // without having to make a change fail.
        editor().setErrorMessage("Tags could not be changed.");
        ASSERT_TRUE(settled());
        auto* error = qobject_cast<QLabel*>(byId(p + ".error"));
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), "Tags could not be changed.");
    }
}

TEST_F(UserTagEditorViewTest, TheEmptyLineSaysLoadingUntilALoadFindsNoTags) {
    const std::string untagged = file("C/untagged.png");
    show(true);
    // Selects directly instead of through load(), which would wait until the loading state this
    // test wants to see is over.
    editor().select(wholeFiles({untagged}));
    ASSERT_TRUE(editor().isLoading());
    QCoreApplication::processEvents();
    EXPECT_EQ(emptyLine(), "Loading tags\u2026");
    EXPECT_FALSE(m_view->stack()->isEnabled()) << "nothing reacts while the editor loads";
    ASSERT_TRUE(test::runEventsUntil([&] { return emptyLine() == "No tags"; }));
    EXPECT_TRUE(m_view->stack()->isEnabled());
    // The host's selection is not the editor's yet.
    m_view->setAwaitingSelection(true);
    // No events are processed between the call and this check, so setAwaitingSelection() has to
    // change the line before it returns.
    EXPECT_EQ(emptyLine(), "Loading tags\u2026");
    m_view->setAwaitingSelection(false);
    EXPECT_EQ(emptyLine(), "No tags");
}

TEST_F(UserTagEditorViewTest, ReturnAddsTheTypedNameThroughTheStoreAndEmptiesTheField) {
    const std::string untagged = file("C/untagged.png");
    UserTagEditorView& view = show(false);
    ASSERT_TRUE(load(wholeFiles({untagged})));
    EXPECT_FALSE(view.addButton()->isEnabled()) << "nothing typed";
    QTest::keyClicks(view.nameField(), "Harbour");
    // The draft follows the typing at once, while the Add button is brought up to date by the
    // view's refresh, hence settled() before the button is checked again.
    EXPECT_EQ(editor().draft(), "Harbour");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(view.addButton()->isEnabled());
    QTest::keyClick(view.nameField(), Qt::Key_Return);
    ASSERT_TRUE(test::runEventsUntil([&] { return storeHasName("Harbour", untagged) && !tags().isBusy(); }));
    // The store is waited for first and the widgets after it, each with its own wait, because the
    // archive can hold the new tag before the view has caught up.
    ASSERT_TRUE(test::runEventsUntil([&] { return view.nameField()->text().isEmpty(); }));
    EXPECT_EQ(editor().draft(), "");
    // The token is identified by the name's key, which is in lower case: "Harbour" gives
    // "harbour". The lower-case name typed next therefore means the same tag, and Add stays off.
    ASSERT_TRUE(test::runEventsUntil([&] { return byId(InteractionID::Tags::token("harbour", false)) != nullptr; }));
    // The tag it now carries cannot be added again.
    QTest::keyClicks(view.nameField(), "harbour");
    ASSERT_TRUE(settled());
    EXPECT_FALSE(view.addButton()->isEnabled());
}

TEST_F(UserTagEditorViewTest, AFailedAddKeepsTheNameAndShowsTheMessage) {
    const std::string untagged = file("C/untagged.png");
    UserTagEditorView& view = show(true);
    ASSERT_TRUE(load(wholeFiles({untagged})));
    // The tag storage cannot be opened any more: the add fails.
    tags().setStore(nullptr);
    // The store is taken away only after the load, so loading succeeds and the add is the first to
    // need a store. With none set, the controller turns to this factory, which throws.
    tags().setStoreFactory([]() -> std::shared_ptr<UserTagStore> { throw std::runtime_error("unreadable storage"); });
    QTest::keyClicks(view.nameField(), "Harbour");
    ASSERT_TRUE(settled());
    ASSERT_TRUE(view.addButton()->isEnabled());
    view.addButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return editor().errorMessage().has_value() && !tags().isBusy(); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(view.nameField()->text(), "Harbour");
    auto* error = qobject_cast<QLabel*>(byId(tagEditorIdentifier(true, ".error")));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), q(*editor().errorMessage()));
    // The controller lost its store, but the fixture's m_store still points to it, so the archive
    // can be read to show that nothing was written.
    EXPECT_FALSE(storeHasName("Harbour", untagged));
}

TEST_F(UserTagEditorViewTest, AChoiceAddsItsOwnTagWhateverTheFieldHolds) {
    UserTagEditorView& view = show(true);
    ASSERT_TRUE(load(wholeFiles({m_first.path})));  // "Sunny beach" is offered from its folder
    QTest::keyClicks(view.nameField(), "sun");  // narrows the offer, and is no name to add here
    ASSERT_TRUE(settled());
    auto* choice = qobject_cast<QPushButton*>(byId(InteractionID::Tags::suggestion(m_sunny.name.key(), true)));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->toolTip(), "Add Sunny beach");
    choice->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return storeHas(m_sunny, m_first) && !tags().isBusy(); }));
    ASSERT_TRUE(test::runEventsUntil([&] { return view.nameField()->text().isEmpty(); }));
    // The wait above shows that Sunny beach was added; this one shows that the typed fragment did
    // not become a tag of its own.
    EXPECT_FALSE(storeHasName("sun", m_first.path));
}

TEST_F(UserTagEditorViewTest, APartialTagIsQuietWithItsCountAndAddToAllAddsItToEveryFile) {
    show(false);
    // Beach on both, Sunny beach on the third alone.
    m_store->write([&](Connection& db) { insertAssignment(db, {m_beach.id, {m_third.id, UserTagExtent::wholeFile()}, 700'000'100}); });
    // The extra Beach assignment was written straight into the database, past the controller, so
    // it has to be there before this load reads the tags.
    ASSERT_TRUE(load(wholeFiles({m_first.path, m_third.path})));
    const std::string beach = InteractionID::Tags::token(m_beach.name.key(), false);
    const std::string sunny = InteractionID::Tags::token(m_sunny.name.key(), false);
    // A token that is not found gives null here, so the assertions below report it instead of the
    // test crashing on findChild().
    auto* whole = byId(beach) ? byId(beach)->findChild<UserTagChip*>() : nullptr;
    auto* partial = byId(sunny) ? byId(sunny)->findChild<UserTagChip*>() : nullptr;
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(whole->emphasis(), UserTagChip::Emphasis::identity);
    // A tag carried by every selected file shows no count and no Add to All button. Both belong to
    // partial tags, such as Sunny beach on one of the two files, "1 of 2".
    EXPECT_EQ(whole->label()->detailLabel(), nullptr);
    EXPECT_EQ(byId(tagEditorIdentifier(false, ".addToAll." + m_beach.name.key())), nullptr);
    EXPECT_EQ(partial->emphasis(), UserTagChip::Emphasis::quiet);
    ASSERT_NE(partial->label()->detailLabel(), nullptr);
    EXPECT_EQ(partial->label()->detailLabel()->text(), "1 of 2");
    EXPECT_EQ(partial->removeButton()->toolTip(), "Remove Sunny beach from selection");
    auto* addToAll = qobject_cast<QPushButton*>(byId(tagEditorIdentifier(false, ".addToAll." + m_sunny.name.key())));
    ASSERT_NE(addToAll, nullptr);
    EXPECT_EQ(addToAll->text(), "Add to All");
    EXPECT_EQ(addToAll->accessibleName(), "Add Sunny beach to all selected");
    addToAll->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return storeHas(m_sunny, m_first) && !tags().isBusy(); }));
    // With the tag now on both files it is no longer partial, so its button has to go. The view
    // refreshes after the store has changed, hence a second wait.
    ASSERT_TRUE(test::runEventsUntil([&] { return byId(tagEditorIdentifier(false, ".addToAll." + m_sunny.name.key())) == nullptr; }));
}

TEST_F(UserTagEditorViewTest, TheTokenMenuOffersBrowsingOnlyWithAHandlerAndRemoveRemoves) {
    UserTagEditorView& view = show(true);
    ASSERT_TRUE(load(wholeFiles({m_first.path})));
    const auto titles = [&] {
        // The caller owns the menu that is returned. A new one is built for each call, so its
        // titles reflect whether onBrowse is set at that moment.
        std::unique_ptr<QMenu> menu(view.makeTokenMenu(m_beach, nullptr));
        std::vector<QString> out;
        for (QAction* action : menu->actions()) out.push_back(action->text());
        return out;
    };
    tags().onBrowse = nullptr;
    EXPECT_EQ(titles(), (std::vector<QString>{"Remove"}));
    std::optional<Uuid> browsed;
    tags().onBrowse = [&](const std::optional<Uuid>& id) { browsed = id; };
    EXPECT_EQ(titles(), (std::vector<QString>{"Show Files Tagged \u201cBeach\u201d", "Remove"}));
    // This menu is kept for the rest of the test, because its actions live only as long as it
    // does. As the titles above show, browsing comes first and Remove last.
    std::unique_ptr<QMenu> menu(view.makeTokenMenu(m_beach, nullptr));
    menu->actions().front()->trigger();
    // An optional without a value is unequal to every id, so this also fails when the handler was
    // not called at all.
    EXPECT_EQ(browsed, m_beach.id);
    menu->actions().back()->trigger();
    ASSERT_TRUE(test::runEventsUntil([&] { return !storeHas(m_beach, m_first) && !tags().isBusy(); }));
    EXPECT_TRUE(tags().canUndo());
    ASSERT_TRUE(test::runEventsUntil([&] { return emptyLine() == "No tags"; }));
}

TEST_F(UserTagEditorViewTest, WhileAChangeRunsTheViewIsOffAndTheNameFieldTakesTheKeyboardBack) {
    UserTagEditorView& view = show(false, true);
    // Qt gives keyboard focus only to widgets in the active window, so without this hasFocus()
    // could stay false whatever the view does.
    view.activateWindow();
    ASSERT_TRUE(load(wholeFiles({m_first.path})));
    ASSERT_TRUE(test::runEventsUntil([&] { return view.nameField()->hasFocus(); })) << "focus on appear";
    m_gate.close();
    // The change waits inside the gate while the test goes on processing events, so it has to run
    // on another thread than this one.
    ASSERT_TRUE(tags().performChange([this](UserTagStore& store) {
        m_gate.pass();
        return store.renameTag(m_old.id, "Older");
    }));
    // Once the change has arrived at the gate it is certainly running, and it stays so until
    // open(). The checks in between therefore cannot miss the busy state.
    ASSERT_TRUE(m_gate.waitForArrivals(1));
    ASSERT_TRUE(test::runEventsUntil([&] { return !view.stack()->isEnabled(); }));
    EXPECT_FALSE(view.nameField()->isEnabled() && view.nameField()->isEnabledTo(&view));
    m_gate.open();
    ASSERT_TRUE(test::runEventsUntil([&] { return !tags().isBusy() && view.stack()->isEnabled(); }));
    // Disabling the stack takes the keyboard away from the field inside it, and Qt does not return
    // it when the stack is enabled again. The view has to set the focus itself.
    ASSERT_TRUE(test::runEventsUntil([&] { return view.nameField()->hasFocus(); })) << "focus when the change ends";
}

// Drawn by tovrin-dev from their fixtures over real stores: each a picture
// of its size, not a blank.
TEST(UserTagEditorViewGallery, EachViewDrawsAPicture) {
    test::TempFolder folder;
    const struct {
        const char* name;
        int width;
    } views[] = {{"tags.editor.compact", 280}, {"tags.editor.sheet-partial", 420}, {"tags.editor.moment", 420},
                 {"tags.editor.loading", 280}, {"tags.sheet", 460},            {"tags.sheet.busy", 460}};
    for (const auto& view : views) {
        const std::string png = (folder / (std::string(view.name) + ".png")).string();
        const auto result = test::runTovrinDev({"ui", "shot", "--widget", view.name, "--out", png}, {}, folder.path());
        // The tool's error output goes into the message, and the loop stops at the first view that
        // fails, before a picture that may not exist is examined.
        ASSERT_EQ(result.exitCode, 0) << view.name << ": " << result.err;
        const QImage image(QString::fromStdString(png));
        std::set<QRgb> colours;
        // Every second pixel is sampled both ways, 140 in each row of a 280 pixel wide picture. A
        // blank picture gives one colour, and one that could not be read has no rows and gives
        // none, so both fail the check for more than 8.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 8u) << view.name;
        // QImage::width() counts device pixels, so the picture must be drawn at one pixel per unit
        // of the widget's width.
        EXPECT_EQ(image.width(), view.width) << view.name;
    }
}

}  // namespace
}  // namespace tovrin
