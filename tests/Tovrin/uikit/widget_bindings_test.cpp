/*
 * Drives real Qt widgets bound to observable properties and checks both directions of each
 * binding. A user's action has to reach the property through its setter, which runs the property's
 * callback, and a change made to the property has to appear in the widget without being written
 * back. Callback counts stand in for the number of writes, so an echo shows up as one count too
 * many. The last test destroys the state before the widget.
 */
#include "Tovrin/uikit/widget_bindings.h"
#include "Tovrin/uikit/disclosure_toggle.h"

#include "tests/support/widget_harness.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin {
namespace {

enum class Scope { all, folder, transcripts };

// Three of the properties share one counter, so tests compare followUps with exact totals; m_sizes
// and m_name have no callback and leave it alone.
class PaneState final : public ObservableObject {
public:
    enum Key : PropertyId { expanded = 1, query, scope, sizes, name };
    int followUps = 0;
    Property<bool> m_expanded{*this, expanded, false, [this](const bool&) { ++followUps; }};
    Property<QString> m_query{*this, query, QString(), [this](const QString&) { ++followUps; }};
    Property<Scope> m_scope{*this, scope, Scope::all, [this](const Scope&) { ++followUps; }};
    Property<QList<int>> m_sizes{*this, sizes};
    Property<std::string> m_name{*this, name};
};

TEST(WidgetBindings, ACheckBoxWritesThroughTheSetterAndFollowsTheProperty) {
    PaneState state;
    QCheckBox box;
    bindChecked(&box, state.m_expanded);
    QSignalSpy changed(&state, &ObservableObject::changed);
    box.click();  // the user's click
    EXPECT_TRUE(state.m_expanded.get());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.followUps, 1);
    state.m_expanded.set(false);  // from elsewhere: shown, not written back
    EXPECT_FALSE(box.isChecked());
    // Two in total: one for the click and one for the set. A write-back from the box would make it
    // three.
    EXPECT_EQ(state.followUps, 2);
    EXPECT_EQ(changed.count(), 2);
}

TEST(WidgetBindings, TypingGoesThroughTheSetterOnceAKeyAndProgrammaticTextIsNotEchoed) {
    PaneState state;
    QLineEdit field;
    QLineEdit nameField;
    bindText(&field, state.m_query);
    bindText(&nameField, state.m_name);
    test::type(&field, "clip");
    EXPECT_EQ(state.m_query.get(), "clip");
    // One write per typed character, so the four letters of "clip" give 4.
    EXPECT_EQ(state.followUps, 4);
    state.m_query.set("interview");
    EXPECT_EQ(field.text(), "interview");
    EXPECT_EQ(state.followUps, 5);
    // Accented letters show that the conversion between QString and std::string keeps non-ASCII
    // text.
    test::type(&nameField, "été");
    EXPECT_EQ(state.m_name.get(), "été");
    state.m_name.set("x");
    EXPECT_EQ(nameField.text(), "x");
}

TEST(WidgetBindings, AComboBoxStandsForItsChoices) {
    PaneState state;
    // Set before binding, so index 1 below can only come from the binding's initial sync.
    state.m_scope.set(Scope::folder);
    QComboBox box;
    box.addItems({"All", "Folder", "Transcripts"});
    bindChoice(&box, state.m_scope, {Scope::all, Scope::folder, Scope::transcripts});
    EXPECT_EQ(box.currentIndex(), 1);
    const int before = state.followUps;
    // Qt does not send activated for programmatic index changes, so the test emits it by hand.
    emit box.activated(2);  // what a user's pick sends
    EXPECT_EQ(state.m_scope.get(), Scope::transcripts);
    EXPECT_EQ(state.followUps, before + 1);
    state.m_scope.set(Scope::all);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(state.followUps, before + 2);
}

TEST(WidgetBindings, SplitterSizesAndSectionsWriteThroughAndFollow) {
    PaneState state;
    QSplitter splitter;
    splitter.addWidget(new QLabel("a"));
    splitter.addWidget(new QLabel("b"));
    splitter.resize(400, 100);
    state.m_sizes.set({100, 300});
    bindSizes(&splitter, state.m_sizes);
    splitter.show();
    ASSERT_TRUE(test::showActive(&splitter));
    // Compares order, not pixels, because QSplitter scales requested sizes to the room it has.
    EXPECT_LT(splitter.sizes().at(0), splitter.sizes().at(1));
    // setSizes does not emit splitterMoved, hence the explicit signal on the next line.
    splitter.setSizes({250, 150});  // as a drag of the handle leaves it
    emit splitter.splitterMoved(250, 1);
    EXPECT_EQ(state.m_sizes.get(), splitter.sizes());
    EXPECT_GT(state.m_sizes.get().at(0), state.m_sizes.get().at(1));
    state.m_sizes.set({80, 320});
    EXPECT_LT(splitter.sizes().at(0), splitter.sizes().at(1));

    auto* body = new QLabel("body");
    CollapsibleSection section("Info", body);
    bindExpanded(&section, state.m_expanded);
    test::click(section.toggle());
    EXPECT_TRUE(state.m_expanded.get());
    EXPECT_TRUE(section.isExpanded());
    state.m_expanded.set(false);
    EXPECT_FALSE(section.isExpanded());
    EXPECT_EQ(section.toggle()->accessibleDescription(), "Collapsed");
}

TEST(WidgetBindings, AControlOutlivingTheStateWritesNothing) {
    auto state = std::make_unique<PaneState>();
    QCheckBox box;
    bindChecked(&box, state->m_expanded);
    state.reset();
    box.click();  // must not reach the destroyed property
    EXPECT_TRUE(box.isChecked());
}

}  // namespace
}  // namespace tovrin
