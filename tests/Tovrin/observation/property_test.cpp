/*
 * Checks what a property does when it is assigned, counted up or edited in place, using one state
 * object whose signal handlers and follow-ups write to a shared log. A change passes through
 * willChange, the store, the follow-up and then changed, while an equal assignment runs the
 * follow-up alone. The tests read the order from the log, the number of notifications from signal
 * spies and the outcome from what set() answers. Fresh state objects keep the counts and logs of
 * one check out of the next.
 */
#include "Tovrin/observation/property.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// A small state whose notifications and follow-ups land in one log, so the
// order of will-change, store, follow-up and did-change is visible.
class LoggedState final : public ObservableObject {
public:
    enum Key : PropertyId { text = 1, count, message, shared, list };

    LoggedState() {
        // Ids are logged as numbers, so a change of text gives "will 1" and "did 1", and a change
        // of list gives "will 5" and "did 5".
        connect(this, &ObservableObject::willChange, [this](PropertyId id) { log.push_back("will " + std::to_string(id)); });
        connect(this, &ObservableObject::changed, [this](PropertyId id) { log.push_back("did " + std::to_string(id)); });
    }

    // Stands before the properties because their follow-ups write to it: members are built in this
    // order and destroyed in reverse.
    std::vector<std::string> log;
    Property<std::string> m_text{*this, text, "a", [this](const std::string& previous) {
                                     // Reads the property again instead of using only the
                                     // argument, so "a->b" shows that the new value was already
                                     // stored when the follow-up ran.
                                     log.push_back("follow-up " + previous + "->" + m_text.get());
                                 }};
    Property<std::int64_t> m_count{*this, count, 0};
    Property<std::optional<std::string>> m_message{*this, message};
    Property<std::shared_ptr<int>> m_shared{*this, shared};
    Property<std::vector<int>> m_list{*this, list, {1, 2}, [this](const std::vector<int>& previous) {
                                          log.push_back("follow-up size " + std::to_string(previous.size()));
                                      }};
};

TEST(Property, AnEqualAssignmentIsStoredQuietlyAndStillRunsTheFollowUp) {
    LoggedState state;
    QSignalSpy changed(&state, &ObservableObject::changed);
    QSignalSpy will(&state, &ObservableObject::willChange);
    // The answer tells whether the value changed, not whether the follow-up ran.
    EXPECT_FALSE(state.m_text.set("a"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(will.count(), 0);
    EXPECT_EQ(state.log, std::vector<std::string>{"follow-up a->a"});
}

TEST(Property, ADifferentAssignmentNotifiesOnceWithTheFollowUpInsideTheChange) {
    LoggedState state;
    QSignalSpy changed(&state, &ObservableObject::changed);
    EXPECT_TRUE(state.m_text.set("b"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), LoggedState::text);
    EXPECT_EQ(state.log, (std::vector<std::string>{"will 1", "follow-up a->b", "did 1"}));
    EXPECT_EQ(state.m_text.get(), "b");
}

TEST(Property, EqualityIsTheValueTypesOwn) {
    struct Case {
        const char* name;
        std::function<bool(LoggedState&)> assign;  // returns what set() answered
        bool notifies;
    };
    const auto one = std::make_shared<int>(1);
    // An empty string is a present value, so going from nullopt to "" counts as a change.
    const std::vector<Case> cases{
        {"both absent", [](LoggedState& s) { return s.m_message.set(std::nullopt); }, false},
        {"absent to present", [](LoggedState& s) { return s.m_message.set(std::string()); }, true},
        {"same pointer", [one](LoggedState& s) { s.m_shared.set(one); return s.m_shared.set(one); }, false},
        {"equal pointee, other object", [one](LoggedState& s) {
             s.m_shared.set(one);
             // Shared pointers compare by address, so a second object holding 1 differs from the
             // first.
             return s.m_shared.set(std::make_shared<int>(1));
         }, true},
        {"list element by element", [](LoggedState& s) { return s.m_list.set({1, 2}); }, false},
        {"list order", [](LoggedState& s) { return s.m_list.set({2, 1}); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedState state;
        EXPECT_EQ(c.assign(state), c.notifies);
    }
}

TEST(Property, CountersAlwaysNotifyAndWrap) {
    LoggedState state;
    QSignalSpy changed(&state, &ObservableObject::changed);
    state.m_count.increment();
    state.m_count.increment();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(state.m_count.get(), 2);
    // From 2 to the maximum is the third notification, and the wrapping increment is the fourth.
    state.m_count.set(std::numeric_limits<std::int64_t>::max());
    state.m_count.increment();
    EXPECT_EQ(state.m_count.get(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(changed.count(), 4);
}

TEST(Property, AnInPlaceEditIsOneChangeAndTheFollowUpSeesTheValueBefore) {
    LoggedState state;
    QSignalSpy changed(&state, &ObservableObject::changed);
    // The follow-up is handed the list as it was, {1, 2}, hence size 2 in the log although three
    // elements are stored by then.
    state.m_list.edit([](std::vector<int>& list) { list.push_back(3); });
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.m_list.get(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(state.log, (std::vector<std::string>{"will 5", "follow-up size 2", "did 5"}));
}

}  // namespace
}  // namespace tovrin
