// tovrin-dev settings output-card: the inspector's output card without its
// widgets, over a preferences file and a transcript database: its load, one
// action and the reload after it, with the failures it reported. Also the
// `ui shot` pictures of the Output panel and the card.
#include "command_registry.h"
#include "core_application.h"
#include "optional_json.h"
#include "settings_shot_frame.h"

#include "Tovrin/design/design.h"
#include "Tovrin/outputs/outputs_ui/output_inspector_card.h"
#include "Tovrin/outputs/outputs_ui/output_settings_panel.h"
#include "Tovrin/outputs/outputsettings/output_inspector_card_model.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QDir>
#include <QSettings>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace tovrin::dev {
namespace {
// Its own names: the unity build joins this file with others.
namespace outputs_card {

namespace fs = std::filesystem;

// The transcript store, failing every write of one output type.
class FailingOnType final : public OutputRuleStoring {
public:
    // Wraps another store and passes on whatever does not concern the chosen type, so a failure
    // can be provoked for one output type while the others are really written.
    FailingOnType(std::shared_ptr<OutputRuleStoring> store, std::string type)
        : m_store(std::move(store)), m_type(std::move(type)) {}
    void saveOutputRule(const std::string& d, const std::string& t, const std::string& m,
                        const std::optional<std::string>& p) override {
        // Thrown before the wrapped store is reached, so a rule already stored for this type stays
        // as it was.
        if (t == m_type) throw std::runtime_error("the rule of " + t + " could not be written");
        m_store->saveOutputRule(d, t, m, p);
    }
    void deleteOutputRule(const std::string& d, const std::string& t) override {
        if (t == m_type) throw std::runtime_error("the rule of " + t + " could not be removed");
        m_store->deleteOutputRule(d, t);
    }
    // This call names no type, so it goes through even when the folder holds a rule of the failing
    // type. Reading is passed on as well, which lets the card load and show what is stored.
    void deleteOutputRules(const std::string& d) override { m_store->deleteOutputRules(d); }
    std::vector<OutputRuleRow> outputRules(const std::string& d) const override { return m_store->outputRules(d); }

private:
    // Shared ownership matters here: the command replaces its own pointer with the wrapper, which
    // then keeps the real store alive.
    std::shared_ptr<OutputRuleStoring> m_store;
    std::string m_type;
};

// Chooses nothing: the command's actions carry their folder.
class NoChooser final : public DirectoryChoosing {
public:
    std::optional<fs::path> chooseMoveDestination(const std::vector<fs::path>&) override { return std::nullopt; }
    std::optional<fs::path> chooseAccessRestoration(const std::optional<fs::path>&) override { return std::nullopt; }
};

// Called only by the actions that concern one type, so all: and clear work without --type.
OutputType cardType(Arguments& a) {
    const std::string raw = a.required("type");
    if (auto type = outputTypeFromRaw(raw)) return *type;
    throw CommandError("--type must be snapshot, clip, mergedClip or transcriptExport, not \"" + raw + "\"");
}

// Used both for the state after loading and for the state after the action, so the two parts of
// the output have the same shape and can be compared directly.
Json cardJson(const OutputInspectorCardModel& card) {
    Json rows = Json::array();
    for (const auto& row : card.rows())
        rows.push_back({{"type", std::string(rawValue(row.type))}, {"title", row.title}, {"line", row.line},
                        {"badge", row.badge}});
    return {{"reloadKey", card.reloadKey()}, {"rows", rows}, {"showsClearRules", card.showsClearRules()}};
}

TOVRIN_DEV_COMMAND("settings output-card",
                   "The inspector's output card: --folder F --prefs FILE (--db FILE | --no-store) [--action "
                   "use-default|next-to-source|custom:PATH|all:PATH|clear --type T] [--fail-on TYPE]",
                   {"no-store"}, [](Arguments& a) {
                       ensureCoreApplication();
                       const std::string folder = a.required("folder");
                       // An INI file at the given path keeps the command away from the user's own
                       // preferences.
                       auto defaults =
                           std::make_shared<QSettings>(QString::fromStdString(a.required("prefs")), QSettings::IniFormat);
                       std::shared_ptr<OutputRuleStoring> store;
                       // With --no-store the pointer stays null, --db is not read, and the service
                       // is handed null whenever it asks for the store.
                       if (!a.has("no-store")) store = std::make_shared<TranscriptStore>(a.required("db"));
                       // Without a store there is nothing to wrap, so --fail-on has no effect
                       // together with --no-store.
                       if (const auto failOn = a.value("fail-on"); failOn && store)
                           store = std::make_shared<FailingOnType>(store, *failOn);
                       TaskLauncher launcher(2);
                       // The store is captured by value after the wrapping above, so the service
                       // gets the failing version when one was asked for.
                       OutputDestinationService outputs(launcher, defaults, [store] { return store; });
                       NoChooser chooser;
                       // This and the failure list are declared before the card, whose callback
                       // refers to both. Locals are destroyed in reverse order, so they outlive
                       // it, as do the service and the chooser.
                       std::optional<std::string> lastErrorMessage;
                       Json failures = Json::array();
                       OutputInspectorCardModel card(outputs, chooser, folder, QDir::homePath().toStdString(),
                                                     [&](const TovrinFailure& failure) {
                                                         failures.push_back({{"title", failure.presentation.title},
                                                                             {"message", failure.presentation.message},
                                                                             {"code", rawValue(failure.code)},
                                                                             {"operation", rawValue(failure.operation)}});
                                                         // Overwritten by each failure, so it ends up holding
                                                         // the last one, while the list keeps all of them in
                                                         // order.
                                                         lastErrorMessage = failure.errorDescription();
                                                     });
                       card.appear();
                       if (!awaitCondition([&] { return card.isLoaded(); })) throw CommandError("the card did not load");
                       Json out = {{"loaded", cardJson(card)}};
                       if (const auto action = a.value("action")) {
                           // The revision and the number of failures are noted before the action
                           // starts, so the wait below can tell its outcome from what happened
                           // during loading.
                           const std::uint64_t revision = outputs.directoryRulesRevision();
                           const std::size_t failed = failures.size();
                           // How far the revision has to rise before the action counts as done:
                           // one step, except when a folder is set for all types.
                           std::uint64_t changes = 1;
                           if (*action == "use-default") {
                               card.useAppDefault(cardType(a));
                           } else if (*action == "next-to-source") {
                               card.useNextToSource(cardType(a));
                           } else if (action->rfind("custom:", 0) == 0) {
                               // Drops the seven characters of "custom:", so custom:/srv/a gives
                               // /srv/a. Only the prefix is matched, and later colons stay part of
                               // the path.
                               card.useFolder(cardType(a), action->substr(7));
                           } else if (action->rfind("all:", 0) == 0) {
                               card.useFolderForAllTypes(action->substr(4));
                               // One change is expected for each type. With the four types named
                               // in cardType() and a revision of 2 beforehand, the wait lasts
                               // until it reaches 6.
                               changes = kAllOutputTypes.size();
                           } else if (*action == "clear") {
                               card.clearRules();
                           } else {
                               throw CommandError("unknown --action " + *action);
                           }
                           const bool settled = awaitCondition([&] {
                               // A new failure also ends the wait, since a write that failed may
                               // never raise the revision.
                               const bool over = failures.size() > failed || outputs.directoryRulesRevision() >= revision + changes;
                               // The card reloads after a change, so it must be loaded again too;
                               // otherwise the state printed could be taken in the middle of the
                               // reload.
                               return over && card.isLoaded();
                           });
                           if (!settled) throw CommandError("the card did not settle after " + *action);
                           out["after"] = cardJson(card);
                       }
                       out["lastErrorMessage"] = optionalJson(lastErrorMessage);
                       out["failures"] = failures;
                       printJson(out);
                       // Failures the card reported are part of the output and do not change the
                       // exit code; only a CommandError stops the command.
                       return 0;
                   });

// ---- ui shot ---------------------------------------------------------------

struct OutputsFixture {
    // The service is created in the body because its store provider copies the pointer, which has
    // to be set by then. The provider holds that copy and not the fixture.
    explicit OutputsFixture(bool withStore) {
        if (withStore) store = std::make_shared<TranscriptStore>(temporary / "transcripts.sqlite");
        outputs = std::make_unique<OutputDestinationService>(
            launcher, std::make_shared<QSettings>(QString::fromStdString((temporary / "prefs.conf").string()),
                                                  QSettings::IniFormat),
            [s = store]() -> std::shared_ptr<OutputRuleStoring> { return s; });
    }
    // Turns a call that answers through a completion into one that waits, by running events until
    // the completion arrives. The failure it may carry is dropped, so a rule that could not be set
    // shows up only in the picture.
    void await(const std::function<void(OutputDestinationService::Done)>& call) {
        bool answered = false;
        call([&](std::optional<OutputDestinationFailure>) { answered = true; });
        test::runEventsUntil([&] { return answered; });
    }

    // Declared first and so destroyed last: the database and the preferences file inside the
    // folder are released before it is removed.
    test::TempFolder temporary;
    TaskLauncher launcher{2};
    std::shared_ptr<OutputRuleStoring> store;
    std::unique_ptr<OutputDestinationService> outputs;
    NoChooser chooser;
};

// App rules are set without a transcript store here, so this fixture never opens a database.
std::unique_ptr<QWidget> panel(ViewFixture& fixture, bool fixed) {
    auto& f = fixture.make<OutputsFixture>(false);
    if (fixed) {
        // A fixed folder with no path is a state of its own in the panel. Merged clips get no rule
        // at all and show what the panel does by default.
        f.outputs->setAppRule(OutputRuleMode::fixedFolder, std::nullopt, OutputType::snapshot);
        f.outputs->setAppRule(OutputRuleMode::fixedFolder,
                              "/srv/media/Exports/Interviews 2026/Season Two/Raw Selects/Moments for the final cut",
                              OutputType::clip);
        f.outputs->setAppRule(OutputRuleMode::askEveryTime, std::nullopt, OutputType::transcriptExport);
        f.outputs->setRevealAfterSaving(true);
    }
    auto view = std::make_unique<OutputSettingsPanel>(*f.outputs, f.chooser);
    tovrinBackground(view.get(), TovrinColorRole::window);
    return view;
}

std::unique_ptr<QWidget> card(ViewFixture& fixture, bool available) {
    auto& f = fixture.make<OutputsFixture>(available);
    // Created for real inside the temporary folder, so the card's folder exists on disk.
    const std::string folder = (f.temporary / "Media").string();
    fs::create_directories(folder);
    f.outputs->setAppRule(OutputRuleMode::fixedFolder, (QDir::homePath() + "/Exports").toStdString(), OutputType::snapshot);
    if (available) {
        // Each rule is awaited before the next and before the card exists, so its first load finds
        // both. Clips and merged clips then have rules of their own, while snapshots and
        // transcripts follow the app's.
        f.await([&](auto done) {
            f.outputs->setDirectoryRule(OutputRule{OutputRuleMode::fixedFolder, "/srv/media/Interview Clips"},
                                        OutputType::clip, folder, done);
        });
        f.await([&](auto done) {
            f.outputs->setDirectoryRule(OutputRule{OutputRuleMode::askEveryTime, std::nullopt}, OutputType::mergedClip,
                                        folder, done);
        });
    }
    // The plain pointer is kept beside the frame built around the card, because the wait below
    // needs the card's model.
    auto* view = new OutputInspectorCard(*f.outputs, f.chooser, folder, [](const TovrinFailure&) {});
    auto frame = settingsShotFrame(view);
    // Lets show() put the widgets through their normal showing without a window appearing on
    // screen.
    frame->setAttribute(Qt::WA_DontShowOnScreen);
    frame->resize(300, 220);
    frame->show();
    // Without this wait the picture could be taken before the rows have been read.
    test::runEventsUntil([view] { return view->model().isLoaded(); });
    return frame;
}

const ViewGalleryEntry kPanel("settings.output", "The Output settings panel with nothing stored", QSize(720, 640),
                              [](ViewFixture& f) { return panel(f, false); });
const ViewGalleryEntry kPanelFixed("settings.output.fixed",
                                   "The Output panel: a fixed folder without a path, one with a long path, ask, reveal on",
                                   QSize(720, 640), [](ViewFixture& f) { return panel(f, true); });
// The size matches the one card() gives its frame; change the two together.
const ViewGalleryEntry kCard("inspector.output-card", "The inspector's output card with custom and default rows",
                             QSize(300, 220), [](ViewFixture& f) { return card(f, true); });
// With no store the two folder rules are not set either, so just the snapshot folder from the app
// rules differs from the defaults.
const ViewGalleryEntry kCardUnavailable("inspector.output-card.unavailable",
                                        "The output card when the rule store is unavailable: the app defaults",
                                        QSize(300, 220), [](ViewFixture& f) { return card(f, false); });

}  // namespace outputs_card
}  // namespace
}  // namespace tovrin::dev
