// The transcription page offscreen: nothing before its model exists, then
// the six blocks in order; a refresh on every showing; the error strip for
// failing reads, gone after Retry and a good refresh; and a burst of job and
// folder changes asking for one coalesced refresh; in the settings window,
// refreshes that add rows above the pointer or hide the focused button
// leave what the pointer is over where it was.
#include "tests/Tovrin/settings/settings_ui/settings_ui_fixture.h"

#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/settings/settings_ui/recent_activity_section.h"
#include "Tovrin/settings/settings_ui/settings_dashboard_view.h"
#include "Tovrin/settings/settings_ui/settings_error_banner.h"
#include "Tovrin/settings/settings_ui/transcription_settings_panel.h"

#include <QCursor>
#include <QPushButton>
#include <QScrollBar>

#include <atomic>

namespace tovrin {
namespace {

using Model = TranscriptionAdminModel;
using Panel = TranscriptionSettingsPanel;

class TranscriptionSettingsPanelTest : public test::SettingsUiFixture {
protected:
    // A panel whose model's statistics read fails while `m_failing`, and
    // waits at the gate while it is closed.
    std::unique_ptr<Panel> makePanel() {
        AppState& state = m_state ? *m_state : makeReadyState();
        return std::make_unique<Panel>(state, [this](AppStateAreas& s) {
            auto model = std::make_unique<Model>(&s, environment());
            model->setReadHook([this](Model::Read read, std::int64_t) {
                if (read != Model::Read::statistics) return;
                m_gate.pass();
                if (m_failing) throw std::runtime_error("the disk went away");
            });
            return model;
        });
    }
    static QString probe(Panel& panel) {
        auto* found = qobject_cast<Probe*>(findByIdentifier(&panel, QString::fromLatin1(Panel::kProbe)));
        return found ? found->text() : QString();
    }
    static bool settled(Panel& panel) { return panel.appearanceRefresh().isFinished(); }

    std::atomic<bool> m_failing{false};
};

TEST_F(TranscriptionSettingsPanelTest, TheBlocksComeInOrderOnceTheModelExistsAndEachShowingRefreshes) {
    monitor("Interviews", LibraryStore::kTranscriptionCapability);
    auto panel = makePanel();
    EXPECT_EQ(panel->model(), nullptr);
    EXPECT_TRUE(panel->blocks().empty());
    EXPECT_EQ(panel->widget()->findChildren<QWidget*>().size(), 0);

    m_gate.close();
    panel->show();
    ASSERT_NE(panel->model(), nullptr);
    // All six before the first refresh ends.
    const QStringList expected{QString::fromLatin1(SettingsErrorBanner::kIdentifier),
                               QString::fromLatin1(Panel::kOverviewIdentifier),
                               QStringLiteral("settings.transcription.directories"),
                               QString::fromLatin1(Panel::kMomentWatchesIdentifier),
                               QString::fromLatin1(Panel::kEngineIdentifier),
                               QStringLiteral("settings.transcription.recent-activity")};
    QStringList identifiers;
    for (QWidget* block : panel->blocks()) identifiers << automationIdentifier(block);
    EXPECT_EQ(identifiers, expected);
    EXPECT_EQ(probe(*panel), "loading");
    EXPECT_TRUE(panel->errorBanner()->isHidden());
    m_gate.open();
    ASSERT_TRUE(test::runEventsUntil([&] { return settled(*panel); }));
    EXPECT_EQ(probe(*panel), "loaded");
    EXPECT_TRUE(panel->errorBanner()->isHidden());
    Model* model = panel->model();
    const auto generation = model->refreshGeneration();

    panel->hide();
    panel->show();
    EXPECT_EQ(panel->model(), model) << "the model is made once";
    ASSERT_TRUE(test::runEventsUntil([&] { return settled(*panel); }));
    EXPECT_EQ(model->refreshGeneration(), generation + 1);
}

TEST_F(TranscriptionSettingsPanelTest, FailingReadsShowTheStripUntilRetryRefreshesWell) {
    m_failing = true;
    auto panel = makePanel();
    panel->show();
    ASSERT_TRUE(test::runEventsUntil([&] { return settled(*panel); }));
    EXPECT_EQ(probe(*panel), "error");
    SettingsErrorBanner* banner = panel->errorBanner();
    ASSERT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->message(), "Could not refresh transcript information: the disk went away");
    EXPECT_EQ(panel->blocks().front(), banner);
    for (QWidget* block : panel->blocks()) EXPECT_FALSE(block->isHidden() && block != banner);

    // Retry refreshes directly, not through the coalesced request.
    const auto generation = panel->model()->refreshGeneration();
    m_failing = false;
    banner->button()->click();
    EXPECT_EQ(panel->model()->refreshGeneration(), generation + 1);
    EXPECT_FALSE(panel->model()->isRefreshScheduled());
    ASSERT_TRUE(test::runEventsUntil([&] { return banner->isHidden(); }));
    EXPECT_EQ(probe(*panel), "loaded");
    EXPECT_EQ(banner->button()->text(), "Retry");
}

TEST_F(TranscriptionSettingsPanelTest, ABurstOfJobAndFolderChangesAsksForOneRefresh) {
    auto panel = makePanel();
    panel->show();
    ASSERT_TRUE(test::runEventsUntil([&] { return settled(*panel); }));
    Model& model = *panel->model();
    const auto generation = model.refreshGeneration();

    m_gate.close();
    auto& jobs = m_state->backgroundActivities();
    const Uuid job = Uuid::random();
    jobs.start(job, BackgroundActivityKind::rescan, "Rescan Interviews", std::nullopt, "Checking…", SystemTime{});
    ASSERT_TRUE(m_gate.waitForArrivals(1));
    EXPECT_EQ(model.refreshGeneration(), generation + 1);
    for (int i = 0; i < 5; ++i) {
        jobs.updateProgress(job, "Checking " + std::to_string(i), 0.1 * (i + 1));
        emit m_state->transcription().enabledDirectoriesChanged();
    }
    EXPECT_EQ(model.refreshGeneration(), generation + 1) << "a second refresh while the first runs";
    m_gate.open();
    ASSERT_TRUE(test::runEventsUntil([&] { return !model.isRefreshScheduled(); }));
    EXPECT_EQ(model.refreshGeneration(), generation + 1);

    // Once it ended, the next change starts one again.
    emit m_state->transcription().enabledDirectoriesChanged();
    EXPECT_EQ(model.refreshGeneration(), generation + 2);
    ASSERT_TRUE(test::runEventsUntil([&] { return !model.isRefreshScheduled(); }));
}

// The page in the settings window at its default size, over three folders
// with one failed file, so that the page scrolls and Retry All Failed shows.
class TranscriptionSettingsScrollTest : public test::SettingsUiFixture {
protected:
    TranscriptionSettingsScrollTest() {
        for (const char* name : {"Alpha", "Beta", "Gamma"}) monitor(name, LibraryStore::kTranscriptionCapability);
    }
    void failOne(AppState& state) {
        std::map<std::string, TranscriptStatus> statuses;
        statuses.emplace((folder("Beta") / "broken.wav").string(), TranscriptStatus::failed("no decoder"));
        state.transcription().setStatusByPath(statuses);
    }
    // The window on Intelligence once its first refresh ended.
    std::unique_ptr<SettingsDashboardView> shownWindow(AppState& state) {
        auto view = std::make_unique<SettingsDashboardView>(state, QStringList{"--ui-testing"});
        view->resize(SettingsDashboardView::kDefaultWidth, SettingsDashboardView::kDefaultHeight);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(test::runEventsUntil([&] {
            auto* page = view->transcriptionPanel();
            return page && page->model() && page->appearanceRefresh().isFinished();
        }));
        settle();
        return view;
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // The pointer over the widget, as the page's anchor takes it.
    static void pointAt(TranscriptionSettingsPanel&, QWidget& widget) {
        QCursor::setPos(widget.mapToGlobal(widget.rect().center()));
        EXPECT_EQ(QCursor::pos(), widget.mapToGlobal(widget.rect().center()));
    }
    // A refresh of the page that ends, as a job's end starts one.
    void refreshAfterAJob(TranscriptionSettingsPanel& page) {
        auto& jobs = m_state->backgroundActivities();
        const Uuid job = Uuid::random();
        jobs.start(job, BackgroundActivityKind::transcription, "Transcribe", std::nullopt, "Recognizing speech", SystemTime{});
        jobs.finish(job, BackgroundActivityState::succeeded, std::nullopt, std::nullopt, std::nullopt, {}, SystemTime{});
        ASSERT_TRUE(test::runEventsUntil([&] { return !page.model()->isRefreshScheduled(); }));
        settle();
    }
    static int yIn(QWidget& widget) { return widget.mapTo(widget.window(), QPoint()).y(); }
};

TEST_F(TranscriptionSettingsScrollTest, RowsAddedAboveThePointerLeaveWhatItIsOverInPlace) {
    AppState& state = makeReadyState();
    failOne(state);
    auto view = shownWindow(state);
    TranscriptionSettingsPanel& page = *view->transcriptionPanel();
    QScrollBar* bar = page.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page scrolls at the window's default size";
    auto* retry = findByIdentifier(&page, RecentActivitySection::kRetryIdentifier);
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(retry->isVisible());
    bar->setValue(bar->maximum());
    settle();
    pointAt(page, *retry);

    // Each finished job lists one more transcript above the failures.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const int before = yIn(*retry);
        const int recentRows = int(page.findChild<RecentActivitySection*>()->recentRows().size());
        indexTranscript(folder("Alpha"), "take-" + std::to_string(round) + ".wav", 2);
        refreshAfterAJob(page);
        EXPECT_EQ(int(page.findChild<RecentActivitySection*>()->recentRows().size()), recentRows + 1);
        EXPECT_EQ(yIn(*retry), before) << "Retry All Failed did not move under the pointer";
    }

    // A refresh that changes nothing keeps the scroll position.
    const int value = bar->value();
    refreshAfterAJob(page);
    EXPECT_EQ(bar->value(), value);
}

// The user scrolls while a refresh is still being laid out: the page keeps
// what the user scrolled to in view, and does not go back to the place it
// had kept for the refresh.
TEST_F(TranscriptionSettingsScrollTest, AScrollOfTheUsersWhileARefreshSettlesKeepsTheUsersPlace) {
    AppState& state = makeReadyState();
    failOne(state);
    auto view = shownWindow(state);
    TranscriptionSettingsPanel& page = *view->transcriptionPanel();
    QScrollBar* bar = page.verticalScrollBar();
    auto* retry = findByIdentifier(&page, RecentActivitySection::kRetryIdentifier);
    bar->setValue(bar->singleStep() * 3);
    settle();
    // The pointer on the Folder Intelligence heading, which nothing above moves.
    QWidget* heading = nullptr;
    for (QLabel* label : page.widget()->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Folder Intelligence")) heading = label;
    ASSERT_NE(heading, nullptr);
    pointAt(page, *heading);
    const int before = bar->value();
    // A second failed file grows the rows, and before that settles the user scrolls up.
    std::map<std::string, TranscriptStatus> statuses;
    for (const char* name : {"broken.wav", "worse.wav"})
        statuses.emplace((folder("Beta") / name).string(), TranscriptStatus::failed("no decoder"));
    state.transcription().setStatusByPath(statuses);
    int users = -1;
    int headingAt = 0;
    QMetaObject::invokeMethod(
        bar,
        [&] {
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);  // as the wheel and the arrow keys do
            users = bar->value();
            headingAt = yIn(*heading);
        },
        Qt::QueuedConnection);
    settle();
    ASSERT_TRUE(retry->isVisible());
    ASSERT_LT(users, before);
    EXPECT_EQ(yIn(*heading), headingAt) << "where the user scrolled it, not where it was before";
}

TEST_F(TranscriptionSettingsScrollTest, AFocusedButtonThatHidesDoesNotScrollThePageToTheNextControl) {
    AppState& state = makeReadyState();
    failOne(state);
    auto view = shownWindow(state);
    TranscriptionSettingsPanel& page = *view->transcriptionPanel();
    QScrollBar* bar = page.verticalScrollBar();
    auto* retry = findByIdentifier(&page, RecentActivitySection::kRetryIdentifier);
    ASSERT_NE(retry, nullptr);
    bar->setValue(bar->maximum());
    settle();
    retry->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(retry->hasFocus());
    // The pointer rests on the heading above, which stays.
    QWidget* heading = page.findChild<RecentActivitySection*>()->findChild<QLabel*>();
    ASSERT_NE(heading, nullptr);
    pointAt(page, *heading);
    const int headingY = yIn(*heading);

    // Retried: nothing failed any more, so the issues and their button go.
    state.transcription().setStatusByPath({});
    refreshAfterAJob(page);
    EXPECT_FALSE(retry->isVisible());
    EXPECT_FALSE(retry->hasFocus());
    EXPECT_EQ(yIn(*heading), headingY) << "the page did not scroll to where the focus went";
}

}  // namespace
}  // namespace tovrin
