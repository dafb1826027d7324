#pragma once
// An application state whose tag controller works on a seeded tag database:
// "Beach" on two files in two folders (one of them a Moment), "Sunny beach"
// on one file, and "Old" on none, with scripted file choices.

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/tags/tags_ui/manage_tags_view_model.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/scripted_tag_file_choices.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace tovrin::test {

inline std::vector<std::string> namesOf(const std::vector<UserTagSummary>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.name);
    return names;
}

class ManageTagsFixture : public TagStoreTest {
protected:
    std::shared_ptr<BackgroundActivityCenter> m_center = std::make_shared<BackgroundActivityCenter>(
        std::nullopt, 50, json::fromSecondsSince2001(800'000'000), [] { return json::fromSecondsSince2001(800'000'000); },
        0);
    TempFolder m_stateFolder;  // the states' own support and configuration folders
    std::unique_ptr<AppState> m_state;

    // A state whose tag controller has no store of its own: the test gives it one, or none.
    std::unique_ptr<AppState> makeState() {
        AppStateServices services(m_stateFolder / "support", m_stateFolder / "config",
                                  {.withVisualSearch = false, .takesLease = false, .jobsCenter = m_center});
        services.inputs.makeUserTagStore = nullptr;
        return services.makeState();
    }
    std::shared_ptr<ScriptedTagFileChoices> m_choices = std::make_shared<ScriptedTagFileChoices>();
    UserTag m_beach = seeded("Beach");
    UserTag m_sunny = seeded("Sunny beach");
    UserTag m_old = seeded("Old");
    UserTagSource m_first, m_second, m_third;

    void SetUp() override {
        TagStoreTest::SetUp();
        m_first = tagged(observe(file("A/first.mov")), {m_beach});
        m_second = tagged(observe(file("B/second.mov")), {m_beach}, MomentInterval(1, 2));
        m_third = tagged(observe(file("A/third.mov")), {m_sunny});
        m_state = makeState();
        tags().setStore(m_store);
        tags().setFileChooser(m_choices);
    }
    void TearDown() override { m_state.reset(); }

    UserTagController& tags() const { return m_state->userTags(); }

    // Waits (bounded) for the next emission of a signal after `start`.
    template <typename Object, typename Signal>
    static bool after(Object* object, Signal signal, const std::function<void()>& start) {
        QSignalSpy spy(object, signal);
        start();
        return spy.count() > 0 || spy.wait(test::eventWaitMs());
    }
    // Opens the model and waits until the availability check and every load
    // it set off are done.
    bool openAndSettle(ManageTagsViewModel& model) {
        QSignalSpy ended(&tags(), &UserTagController::availabilityCheckEnded);
        QSignalSpy folders(&model, &ManageTagsViewModel::foldersLoaded);
        model.open();
        return (ended.count() > 0 || ended.wait(test::eventWaitMs())) && (folders.count() > 0 || folders.wait(test::eventWaitMs())) &&
               QTest::qWaitFor([&] { return !model.isLoading(); }, test::eventWaitMs());
    }
    bool change(const std::function<void()>& start) { return after(&tags(), &UserTagController::changeFinished, start); }
};

}  // namespace tovrin::test
