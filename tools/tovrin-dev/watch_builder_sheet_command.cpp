// The Moment Watch builder sheet offscreen over a controller of fake
// operations:
//
//   watch builder sheet --mode create|edit|duplicate|unsupported [--definition FILE]
//                       [--name TEXT] [--type TEXT] --press save|cancel|delete|settings|none
//                       [--controller ok|fail] [--enabled PATH]... [--current PATH]
//                       [--set-field TITLE=TEXT]... [--toggle PATH]... [--filter TEXT]
//                       [--preview FILE] [--locale L] [--replace-with-file PATH --browse-after PATH]
//
// FILE holds a definition as the store encodes it (edit and duplicate; a
// fixture watch otherwise). --name replaces the name, --type types the rule
// into the editor key by key (after selecting what is there). --press
// presses the button (delete also confirms; settings is "Open Intelligence
// Settings"). --enabled names the folders with transcription (repeatable;
// then folders are tested for real, else every fixture folder is there)
// and --current the folder browsed; --set-field types into a boundary field,
// --toggle clicks a folder's check box, --filter types the folder filter.
// --preview answers every preview with the state in FILE: {"state":
// "value"|"failed"|"unavailable", "summary": {rawSegmentCount, momentCount,
// fileCount}, "coverage": {"kind", "active", "saved"}, "sample": [{mediaPath,
// startSeconds, endSeconds, summary}]}. --locale sets the default locale.
// --replace-with-file turns the folder into a regular file once the sheet
// is shown, then --browse-after changes the folder browsed (an eligible-set
// change). Prints, as JSON: "texts" (the visible texts by identifier),
// "dialog" (the confirmation that opened, or null), "calls" (what the sheet
// asked of the controller), "cleared" (whether the request was cleared),
// "scopes", "boundaries" and "preview" (what those sections show),
// "saveEnabled" and "settingsPresentationRequest" (with
// "selectedSettingsPanel"). Exits 2 on bad arguments.
//
// Also the sheet's views in the ui shot gallery.
#include "command_registry.h"
#include "core_application.h"
#include "fixed_look_application.h"

#include "Tovrin/momentwatch/builder/moment_watch_preview_texts.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_sections.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_sheet.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_seconds_field.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_query_editor.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/disclosure_toggle.h"
#include "Tovrin/uikit/view_gallery.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QToolButton>
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/uikit/switch_toggle.h"
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include <filesystem>
#include <fstream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace ID = InteractionID::MomentWatch;

// Goes through a floating duration so fractions of a second are accepted, then casts to the
// clock's own tick, which cuts off what is finer than a tick. secondsAt(1'700'000'500) lies 500
// seconds after secondsAt(1'700'000'000).
SystemTime secondsAt(double seconds) {
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(seconds)));
}

// The id and both times are fixed, so that reports and pictures do not change from run to run.
// Both folders are in FakeController's default enabled set, so a sheet over this watch starts with
// folders that have transcription. A scope outside that set would change which group the folder is
// listed in.
MomentWatchDefinition fixtureWatch() {
    // The parse result is dereferenced unchecked, so the literal has to stay a well-formed UUID.
    return MomentWatchDefinition(*Uuid::parse("AAAAAAAA-0000-4000-8000-000000000001"), "Client follow-ups",
                                 {MomentWatchScope("/media/talks"), MomentWatchScope("/media/calls")},
                                 TranscriptMomentRule(2, 1, "contract AND NOT draft"), MomentResultPolicy(2, 3, 1),
                                 secondsAt(1'700'000'000), secondsAt(1'700'000'500));
}

// The application's side: every call recorded; stores answer at once, ok or failing.
struct FakeController {
    using PathSet = MomentWatchBuilderServices::PathSet;
    // Read when a store or delete call arrives, not when services() is built, so it may be changed
    // while a sheet is open. It affects create, update and deleteWatch; previews follow
    // previewAnswer instead.
    bool fails = false;
    // Set by open() and reset by clearPresentation. It stands for the request the sheet was opened
    // from, and its id is what a clearing call is matched against.
    std::optional<MomentWatchBuilderPresentation> shown;
    bool cleared = false;
    // Appended to in the order the calls arrive, previews included. A report for a typed rule can
    // therefore hold preview entries ahead of the create or update entry.
    Json calls = Json::array();
    PathSet enabled{"/media/calls", "/media/talks"};
    std::filesystem::path current = "/media/talks";
    // Read once, inside services(), so it has to be set before open(); a later change does not
    // reach a sheet that exists. The same holds for unreachable, which is copied there.
    bool realFolderTest = false;
    PathSet unreachable;  // the fixture folder test's answer when not real
    // How previews answer: never (loading) unless told.
    std::optional<MomentWatchBuilderPreviewState> previewAnswer;
    std::optional<std::string> selectedSettingsPanel;
    // Counted rather than flagged, and raised one event loop turn after the panel is chosen.
    // Reading it straight after the click gives the old number.
    std::int64_t settingsPresentationRequest = 0;

    // The callbacks hold a pointer to this object, so it must stay at its address and outlive the
    // sheet they are given to. Moving or copying the controller after this call would leave them
    // pointing at the old one.
    MomentWatchBuilderServices services() {
        MomentWatchBuilderServices s;
        s.enabledDirectories = [this] { return enabled; };
        s.currentFolder = [this] { return current; };
        s.preview = [this](const MomentWatchDefinition& d, MomentWatchBuilderModel::PreviewDone done) {
            // Recorded before it is decided whether to answer, so a preview that stays loading
            // still appears in the report.
            calls.push_back(Json{{"call", "preview"}, {"query", d.rule().query()}});
            if (previewAnswer) {
                // The answer waits for the next event loop turn, so done runs after this function
                // has returned its task and not from inside the request. The answer is copied at
                // the time of the call; changing previewAnswer later affects the next preview, not
                // the one already queued.
                QTimer::singleShot(0, [answer = *previewAnswer, done = std::move(done)] {
                    using Kind = MomentWatchBuilderPreviewState::Kind;
                    // A state is turned back into what a real operation would deliver: a result or
                    // an exception. Value passes the preview on, unavailable becomes a
                    // MomentWatchQueryError, and the remaining kinds become a plain runtime_error.
                    // The type of the exception carries the difference, so the two error branches
                    // must keep distinct types.
                    if (answer.kind == Kind::value)
                        done(answer.preview, nullptr);
                    else if (answer.kind == Kind::unavailable)
                        done(std::nullopt, std::make_exception_ptr(MomentWatchQueryError()));
                    else
                        done(std::nullopt, std::make_exception_ptr(std::runtime_error("the index is closed")));
                });
            }
            // The caller gets a task whether or not an answer was queued. Without an answer done
            // is not called, which is why quiet() does not wait for the preview task in that case.
            return std::make_shared<MomentWatchTask>();
        };
        // The panel name is set at once but the request number follows on the next turn, so a
        // caller has to let events run between the click and reading both. sheetCommand settles
        // after pressing the button for this reason.
        s.openIntelligenceSettings = [this] {
            selectedSettingsPanel = "transcription";
            QTimer::singleShot(0, [this] { ++settingsPresentationRequest; });
        };
        // Builds the callback for create and for update, which differ in the recorded name alone.
        // The name is kept as a bare pointer, so pass a string literal. Done is called before the
        // callback returns; a null exception pointer means success.
        const auto store = [this](const char* name) {
            return [this, name](const MomentWatchDefinition& d, MomentWatchBuilderModel::SaveDone done) {
                calls.push_back(Json{{"call", name}, {"name", d.name()}, {"query", d.rule().query()}});
                if (fails)
                    done(std::make_exception_ptr(std::runtime_error("The store refused the change.")));
                else
                    done(nullptr);
            };
        };
        s.create = store("create");
        s.update = store("update");
        // With the real folder test wanted, reachability is left unset and the sheet tests the
        // disk. Otherwise a path is reachable unless it is in unreachable, so a folder that does
        // not exist on this machine, such as /media/talks, still counts as there.
        if (!realFolderTest)
            s.reachability = [missing = unreachable](const std::string& path) { return !missing.contains(path); };
        s.shownPresentation = [this] { return shown; };
        // Clears the request when the id is that of the one shown. A call with another id, or a
        // second call after the first has cleared it, changes nothing, so cleared tells that the
        // right request was ended.
        s.clearPresentation = [this](const Uuid& id) {
            if (shown && shown->id == id) {
                shown.reset();
                cleared = true;
            }
        };
        // The answer comes before the call returns, and true means deleted. With fails set the
        // attempt is still recorded, so the report can show a delete call and a request that was
        // not cleared.
        s.deleteWatch = [this](const Uuid& id, std::function<void(bool)> done) {
            calls.push_back(Json{{"call", "delete"}, {"id", id.string()}});
            done(!fails);
        };
        // Swallows the failures the model reports, so a failing run gives its result through the
        // sheet's texts alone.
        s.prepareModel = [](MomentWatchBuilderModel& model) { model.setFailureReporter([](const TovrinFailure&) {}); };
        return s;
    }

    // A fresh id per opening keeps a clearing call from an earlier sheet from matching this one.
    // Fields that services() reads while it builds the callbacks must be set before this is
    // called.
    std::unique_ptr<MomentWatchBuilderSheet> open(MomentWatchBuilderMode mode) {
        shown = MomentWatchBuilderPresentation{Uuid::random(), std::move(mode), std::nullopt};
        return std::make_unique<MomentWatchBuilderSheet>(*shown, services());
    }
};

// Several rounds rather than one, because an event handled in one round may queue another: a click
// queues a zero timer, whose callback may queue a repaint. It waits a bounded time, so work that
// takes longer needs awaitCondition.
void settle() {
    for (int i = 0; i < 5; ++i) dev::awaitEvents(5);
}

// Compares the whole caption and takes the first match, without regard to whether the button is
// visible or enabled. Returns null when there is none, so callers check the result or rely on a
// button known to be there.
QPushButton* buttonOf(QWidget* root, const QString& title) {
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == title) return b;
    return nullptr;
}

// Sends the presses straight to the widget, so its own key handling runs, with what hangs on it
// such as edit signals and validation. Text goes in at the cursor or over the selection; select
// first to replace. An empty text sends no key, so what was there stays.
void typeInto(QWidget* widget, const QString& text) {
    widget->setFocus();
    for (const QChar ch : text) {
        // A line break goes as the Return key without text, other characters as an unknown key
        // whose text is the character. For "a\nb" the widget gets a press with "a", a Return and a
        // press with "b". Editors insert the event's text, so the missing key code does not
        // matter.
        QKeyEvent press(QEvent::KeyPress, ch == QLatin1Char('\n') ? Qt::Key_Return : Qt::Key_unknown, Qt::NoModifier,
                        ch == QLatin1Char('\n') ? QString() : QString(ch));
        QApplication::sendEvent(widget, &press);
    }
    settle();
}

// Replaces the rule by typing, as a user would after selecting it all.
void typeRule(MomentWatchBuilderSheet& sheet, const QString& rule) {
    sheet.editor()->selectAll();
    typeInto(sheet.editor(), rule);
}

// Maps automation identifiers to what a user would read there. Visibility is asked relative to
// root, so it does not depend on root's own window being on screen. If two visible widgets share
// an identifier, the later one in the search replaces the earlier.
Json visibleTexts(QWidget* root) {
    Json out = Json::object();
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // Only the vocabulary's identifiers, not Qt's own object names.
        const QString id = automationIdentifier(widget);
        if (!id.startsWith(QStringLiteral("moment-watch.")) && !id.startsWith(QStringLiteral("momentWatch."))) continue;
        if (!widget->isVisibleTo(root)) continue;
        // The first matching kind decides what counts as the text: contents for a field or editor,
        // the accessible description for a disclosure toggle, the caption for a button, else the
        // child label named "text". A widget that fits none is left out of the report.
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            out[id.toStdString()] = field->text().toStdString();
        else if (auto* editor = qobject_cast<MomentWatchQueryEditor*>(widget))
            out[id.toStdString()] = editor->toPlainText().toStdString();
        else if (auto* toggle = qobject_cast<DisclosureToggle*>(widget))
            out[id.toStdString()] = toggle->accessibleDescription().toStdString();
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            out[id.toStdString()] = button->text().toStdString();
        else if (auto* label = widget->findChild<QLabel*>(QStringLiteral("text")))
            out[id.toStdString()] = label->text().toStdString();
    }
    QStringList shown;
    for (auto* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && !label->text().isEmpty()) shown << label->text();
    Json labels = Json::array();
    for (const QString& text : shown) labels.push_back(text.toStdString());
    // Lists non-empty visible labels whether or not they have an identifier. The key cannot clash
    // with one, since identifiers here start with one of the two prefixes tested above.
    out["labels"] = labels;
    return out;
}

// Reads the answer file before there is a sheet, so that a bad file ends the command with code 2.
// For "failed" and "unavailable" the rest of the file is not looked at; for "value", the default,
// a summary with its three counts is required.
MomentWatchBuilderPreviewState previewStateFrom(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw CommandError("cannot read " + file, 2);
    try {
        const Json j = Json::parse(in);
        const std::string state = j.value("state", "value");
        if (state == "failed") return MomentWatchBuilderPreviewState::failed("");
        if (state == "unavailable") return MomentWatchBuilderPreviewState::unavailable();
        // Thrown as a plain exception on purpose of the handler below, which puts the option's
        // name in front and turns it into exit code 2. Missing keys and wrong types reported by
        // the JSON library take the same way.
        if (state != "value") throw std::runtime_error("state must be value, failed or unavailable");
        MomentWatchPreview preview;
        const Json& summary = j.at("summary");
        preview.summary = MomentWatchExactSummary{summary.at("rawSegmentCount").get<std::int64_t>(),
                                                  summary.at("momentCount").get<std::int64_t>(),
                                                  summary.at("fileCount").get<std::int64_t>()};
        // Coverage may be left out and then counts as available. So does a kind other than partial
        // or unavailable, without an error. Partial needs both numbers.
        const Json coverage = j.value("coverage", Json{{"kind", "available"}});
        const std::string kind = coverage.at("kind").get<std::string>();
        if (kind == "partial")
            preview.coverage = MomentWatchCoverage::partial(coverage.at("active").get<std::int64_t>(),
                                                            coverage.at("saved").get<std::int64_t>());
        else if (kind == "unavailable")
            preview.coverage = MomentWatchCoverage::unavailable();
        else
            preview.coverage = MomentWatchCoverage::available();
        for (const Json& moment : j.value("sample", Json::array())) {
            MomentMatch match;
            match.mediaPath = moment.at("mediaPath").get<std::string>();
            // Derived from the media path so that the file need not repeat it:
            // "/media/talks/a.mov" gives "/media/talks".
            match.directoryPath = std::filesystem::path(match.mediaPath).parent_path().string();
            match.interval = MomentInterval(moment.at("startSeconds").get<double>(), moment.at("endSeconds").get<double>());
            // Without a summary the match keeps an empty evidence list, which is how a file asks
            // for a sample without evidence.
            if (moment.contains("summary")) {
                MomentEvidence evidence;
                evidence.mediaPath = match.mediaPath;
                evidence.directoryPath = match.directoryPath;
                evidence.interval = match.interval;
                evidence.summary = moment.at("summary").get<std::string>();
                match.evidence.push_back(evidence);
            }
            preview.sample.push_back(std::move(match));
        }
        return MomentWatchBuilderPreviewState::value(std::move(preview));
    } catch (const CommandError&) {
        // Passes a CommandError on with its own text and exit code. It has to come before the
        // general handler, which would otherwise wrap it a second time.
        throw;
    } catch (const std::exception& bad) {
        throw CommandError("--preview: " + std::string(bad.what()), 2);
    }
}

// Null stands for a missing or hidden widget and for one with no label to read, so a report can
// tell "not shown" from a line that is shown but empty. A label gives its own text; another widget
// gives that of its child named "text".
Json shownText(QWidget* widget, QWidget* root) {
    if (!widget || !widget->isVisibleTo(root)) return Json();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* text = widget->findChild<QLabel*>(QStringLiteral("text"))) return text->text().toStdString();
    return Json();
}

Json scopesReport(MomentWatchScopeSection& scopes, QWidget* root) {
    Json rows = Json::array();
    for (const std::string& path : scopes.shownPaths()) {
        // The flag picks the group: false for the ordinary rows, true for the unavailable ones. A
        // path found only by the second lookup is an unavailable scope. The row is used unchecked
        // afterwards, so a path from shownPaths() must have a row in one of the two.
        const auto* row = scopes.row(path, false);
        const bool unavailable = row == nullptr;
        if (!row) row = scopes.row(path, true);
        std::string badge;
        // The word comes from the group the row is in, not from the badge itself: a visible badge
        // means "Offline" on an ordinary row and "Unavailable" in the other group. A changed badge
        // caption would not show up here.
        if (row->badge && row->badge->isVisibleTo(root)) badge = unavailable ? "Unavailable" : "Offline";
        rows.push_back(Json{{"path", path},
                            {"name", row->name->text().toStdString()},
                            {"badge", badge.empty() ? Json() : Json(badge)},
                            {"selected", row->box->isChecked()},
                            {"unavailable", unavailable}});
    }
    return Json{{"rows", rows},
                {"count", scopes.countLine()->text().toStdString()},
                {"filterShown", scopes.filterField()->isVisibleTo(root)},
                {"followsTags", scopes.followsTagsSwitch()->isVisibleTo(root) ? Json(scopes.followsTagsSwitch()->isChecked())
                                                                              : Json()},
                {"noTranscription", scopes.noTranscription()->isVisibleTo(root)},
                {"unavailableGroup", scopes.unavailableGroup()->isVisibleTo(root)},
                {"error", shownText(scopes.scopeError(), root)}};
}

// Goes by a fixed list of titles, which gives the rows a stable order. A row that is absent or
// hidden is skipped, so the number of entries tells how many boundaries the current rule offers.
Json boundariesReport(MomentWatchBoundariesSection& boundaries, QWidget* root) {
    Json rows = Json::array();
    for (const char* title : {kMomentWatchContextBeforeLabel, kMomentWatchContextAfterLabel, kMomentWatchMergeGapLabel}) {
        const auto* row = boundaries.row(title);
        if (!row || !row->widget->isVisibleTo(root)) continue;
        // The text is reported as typed even when it does not parse, with validity beside it.
        // Typing "two" gives the text "two" and valid false.
        rows.push_back(Json{{"title", title}, {"text", row->field->text().toStdString()}, {"valid", row->field->isEntryValid()}});
    }
    return Json{{"rows", rows},
                {"invalidFields", shownText(boundaries.invalidFieldsLine(), root)},
                {"policyError", shownText(boundaries.policyErrorLine(), root)},
                {"explanation", shownText(boundaries.explanation(), root)}};
}

Json previewReport(MomentWatchPreviewSection& preview, QWidget* root) {
    Json samples = Json::array();
    for (const auto& sample : preview.samples()) {
        if (!sample.widget->isVisibleTo(root)) continue;
        samples.push_back(Json{{"title", sample.title->text().toStdString()},
                               {"evidence", sample.evidence->isVisibleTo(root) ? Json(sample.evidence->text().toStdString())
                                                                                 : Json()}});
    }
    // Message, failure and loading share one key. The first that is visible wins, in that order,
    // and null means that none of them is shown.
    Json message = shownText(preview.message(), root);
    if (message.is_null()) message = shownText(preview.failure(), root);
    // The loading widget's text is taken from its last label, so it must contain at least one, and
    // a label added after the text would be reported in its place.
    if (message.is_null() && preview.loading()->isVisibleTo(root))
        message = preview.loading()->findChildren<QLabel*>().back()->text().toStdString();
    return Json{{"message", message},
                {"noMatchLine", shownText(preview.noMatchLine(), root)},
                {"countLine", shownText(preview.countLine(), root)},
                {"coverageLine", shownText(preview.coverageLine(), root)},
                {"samples", samples}};
}

// Works in a fixed order: check arguments and read files, start the application, open the sheet,
// apply the edits, press one button, report. Problems in the first stage throw before any widget
// exists. --set-field and --toggle can still throw later, as their rows are known only once the
// sheet is open.
int sheetCommand(Arguments& a) {
    const std::string modeName = a.value("mode").value_or("");
    const auto kind = momentWatchBuilderModeKind(modeName);
    if (!kind) throw CommandError("--mode must be create, edit, duplicate or unsupported", 2);
    const std::string press = a.value("press").value_or("none");
    if (press != "save" && press != "cancel" && press != "delete" && press != "settings" && press != "none")
        throw CommandError("--press must be save, cancel, delete, settings or none", 2);
    std::vector<std::pair<std::string, std::string>> fields;
    for (const std::string& entry : a.values("set-field")) {
        // Splits at the first equals sign, so the text may contain more of them: "TITLE=a=b" types
        // "a=b". Entries keep their order and may repeat a title, in which case the last one typed
        // stays.
        const auto equals = entry.find('=');
        if (equals == std::string::npos) throw CommandError("--set-field takes TITLE=TEXT", 2);
        fields.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    const auto replaced = a.value("replace-with-file");
    const auto browseAfter = a.value("browse-after");
    // True when exactly one of the two was given.
    if (replaced.has_value() != browseAfter.has_value())
        throw CommandError("--replace-with-file and --browse-after go together", 2);
    const std::string controller = a.value("controller").value_or("ok");
    if (controller != "ok" && controller != "fail") throw CommandError("--controller must be ok or fail", 2);
    MomentWatchDefinition watch = fixtureWatch();
    if (const auto file = a.value("definition")) {
        std::ifstream in(*file);
        if (!in) throw CommandError("cannot read " + *file, 2);
        try {
            // Decoding replaces the fixture whole. The file is read in every mode, so a bad one is
            // an error even for create, which then makes no use of the watch.
            watch = decodeMomentWatchDefinition(Json::parse(in));
        } catch (const std::exception& bad) {
            throw CommandError("--definition: " + std::string(bad.what()), 2);
        }
    }
    MomentWatchBuilderMode mode = MomentWatchBuilderMode::create();
    if (*kind == MomentWatchBuilderMode::Kind::edit) mode = MomentWatchBuilderMode::edit(watch);
    if (*kind == MomentWatchBuilderMode::Kind::duplicate) mode = MomentWatchBuilderMode::duplicate(watch);
    // Carries over just the name, which --definition can therefore still set in this mode.
    if (*kind == MomentWatchBuilderMode::Kind::unsupported) {
        UnsupportedMomentWatchDefinition record;
        record.name = watch.name();
        mode = MomentWatchBuilderMode::unsupported(record);
    }

    std::optional<MomentWatchBuilderPreviewState> previewAnswer;
    if (const auto file = a.value("preview")) previewAnswer = previewStateFrom(*file);

    // Has to come before the application is made, because Qt chooses its platform plugin when the
    // application object is constructed.
    preferOffscreenWithoutDisplay();
    const auto app = makeFixedLookApplication();
    // Set before the sheet is built, since a new default reaches only QLocale objects made after
    // it.
    if (const auto locale = a.value("locale")) QLocale::setDefault(QLocale(QString::fromStdString(*locale)));
    // Declared before the sheet so that it is destroyed after it; the sheet's callbacks point into
    // this object.
    FakeController fake;
    fake.fails = controller == "fail";
    fake.previewAnswer = previewAnswer;
    // Giving either option drops the fixture folders and turns on the real folder test. With
    // --current alone the enabled set becomes empty, which is the case where no folder has
    // transcription.
    if (const auto enabled = a.values("enabled"); !enabled.empty() || a.value("current")) {
        fake.enabled = FakeController::PathSet(enabled.begin(), enabled.end());
        fake.realFolderTest = true;
    }
    if (const auto current = a.value("current")) fake.current = *current;
    auto sheet = fake.open(mode);
    sheet->show();
    settle();
    // Waits for the model's background work instead of a fixed time. The preview task is waited
    // for only when an answer was configured; otherwise it would stay open and the wait could not
    // be met. A sheet without a model passes at once.
    const auto quiet = [&] {
        // The folder test and the preview have answered (or will not).
        MomentWatchBuilderModel* model = sheet->model();
        dev::awaitCondition([&] {
            return !model || (!model->hasReachabilityTask() &&
                              (!fake.previewAnswer || !model->hasPreviewTask()));
        });
        settle();
    };
    if (sheet->model()) quiet();
    // The edit options need a model. On a sheet without one they are passed over silently, even
    // when they name rows that do not exist.
    if (sheet->model()) {
        if (const auto name = a.value("name")) {
            auto* field = static_cast<QLineEdit*>(findByIdentifier(sheet.get(), ID::builderName));
            field->selectAll();
            typeInto(field, QString::fromStdString(*name));
        }
        if (const auto rule = a.value("type")) typeRule(*sheet, QString::fromStdString(*rule));
        // Comes after the rule, because the rule decides which boundary rows are offered: a tag
        // rule shows two instead of three. The title has to match a row label exactly, else the
        // command ends with code 2.
        for (const auto& [title, typed] : fields) {
            const auto* row = sheet->boundariesSection()->row(title);
            if (!row) throw CommandError("--set-field: no boundary row " + title, 2);
            row->field->selectAll();
            typeInto(row->field, QString::fromStdString(typed));
        }
        // Looks the row up anew for each path and settles between clicks, so no row pointer is
        // kept across a click that may change the list. Either group will do. Naming a path twice
        // clicks it twice.
        for (const std::string& path : a.values("toggle")) {
            const auto* row = sheet->scopeSection()->row(path, false);
            if (!row) row = sheet->scopeSection()->row(path, true);
            if (!row) throw CommandError("--toggle: no folder row " + path, 2);
            row->box->click();
            settle();
        }
        if (const auto filter = a.value("filter")) {
            // Below seven folders the field is not shown; the filter applies all the same.
            QLineEdit* field = sheet->scopeSection()->filterField();
            if (field->isVisibleTo(sheet.get()))
                typeInto(field, QString::fromStdString(*filter));
            else
                field->setText(QString::fromStdString(*filter));
        }
        if (replaced) {
            std::error_code ignored;
            // Works on the real disk and removes the folder with its contents, so PATH must be a
            // scratch folder. An error is ignored, as is a path that was not there; a regular file
            // is then written under the same name, so the path exists but is no directory.
            std::filesystem::remove_all(*replaced, ignored);
            std::ofstream(*replaced) << "not a folder\n";
            // The new folder has to be in place before the sheet is told, as the sheet asks for
            // the current folder through the callback. The replaced path is then tested again
            // along with it.
            fake.current = *browseAfter;
            sheet->eligiblePathsChanged();
        }
        // The edits above may have started new folder tests and previews, so the button is pressed
        // and the report taken after those have answered.
        quiet();
    }
    Json dialog;
    if (press == "save" && sheet->model()) {
        // A disabled Save is not pressed and is no error: "calls" then has no create or update
        // entry, and "saveEnabled" says why.
        if (QPushButton* save = buttonOf(sheet.get(), QStringLiteral("Save")); save && save->isEnabled()) save->click();
    } else if (press == "cancel") {
        // A sheet with a model offers Cancel; the read-only notice has Close in its place. The
        // button found is used unchecked, so these captions must match the sheet's.
        if (sheet->model())
            buttonOf(sheet.get(), QStringLiteral("Cancel"))->click();
        else
            buttonOf(sheet.get(), QStringLiteral("Close"))->click();
    } else if (press == "settings" && sheet->model()) {
        QPushButton* open = sheet->scopeSection()->openSettingsButton();
        // Pressed only when it is visible, so asking for settings while folders have transcription
        // does nothing and the request number stays 0.
        if (open->isVisibleTo(sheet.get())) open->click();
        settle();
    } else if (press == "delete" && sheet->model()) {
        QWidget* remove = findByIdentifier(sheet.get(), ID::builderDelete);
        // A sheet that offers no deletion leaves "dialog" null and records no delete call.
        if (remove && remove->isVisibleTo(sheet.get())) {
            static_cast<QPushButton*>(remove)->click();
            settle();
            if (QMessageBox* box = sheet->deleteDialog()) {
                // The text is taken before the confirming click, since answering the box may close
                // it. That click then leads to the deleteWatch callback.
                dialog = box->text().toStdString();
                box->findChild<QPushButton*>(QStringLiteral("destructive"))->click();
            }
        }
    }
    settle();
    // Cancel on a changed draft opens this confirmation. It is reported but not answered, so
    // "cleared" stays false unless the sheet closed without asking.
    if (sheet->discardDialog()) dialog = sheet->discardDialog()->text().toStdString();
    Json out{{"mode", modeName},
             {"texts", visibleTexts(sheet.get())},
             {"dialog", dialog},
             {"calls", fake.calls},
             {"cleared", fake.cleared},
             {"settingsPresentationRequest", fake.settingsPresentationRequest},
             {"selectedSettingsPanel", fake.selectedSettingsPanel ? Json(*fake.selectedSettingsPanel) : Json()}};
    // Without a model there are no sections, and these four keys are left out rather than set to
    // null.
    if (sheet->model()) {
        out["scopes"] = scopesReport(*sheet->scopeSection(), sheet.get());
        out["boundaries"] = boundariesReport(*sheet->boundariesSection(), sheet.get());
        out["preview"] = previewReport(*sheet->previewSection(), sheet.get());
        out["saveEnabled"] = sheet->saveButton()->isEnabled();
    }
    printJson(out);
    // The exit code says that the sheet was driven and reported, not that the save worked. With
    // --controller fail it is still 0, and the failure is to be read from the texts.
    return 0;
}

// ---- The sheet's views for ui shot

std::unique_ptr<QWidget> shotWith(FakeController& fake, MomentWatchBuilderMode mode,
                                  const std::function<void(MomentWatchBuilderSheet&)>& prepare = {}) {
    // The returned sheet keeps callbacks into the controller, so the controller has to outlive the
    // picture. Callers therefore take it from the view fixture and not from their own stack.
    auto sheet = fake.open(std::move(mode));
    sheet->resize(700, 700);
    sheet->show();
    settle();
    // Waits for the folder test but not for a preview, because by default previews go unanswered
    // here. A prepare step that needs the preview must wait for it itself, as previewShot does.
    dev::awaitCondition([&] { return !sheet->model() || !sheet->model()->hasReachabilityTask(); });
    settle();
    if (prepare) prepare(*sheet);
    settle();
    return sheet;
}

std::unique_ptr<QWidget> shotSheet(ViewFixture& fixture, MomentWatchBuilderMode mode,
                                   const std::function<void(MomentWatchBuilderSheet&)>& prepare = {}) {
    // Takes a new controller with the default folders from the fixture. A shot that needs other
    // folders or a preview answer sets up its controller first and calls shotWith.
    return shotWith(fixture.make<FakeController>(), std::move(mode), prepare);
}

// The sheet's picture with its confirmation drawn over its middle (the dialog is a window of its own).
class SheetWithDialog final : public QLabel {
public:
    SheetWithDialog(std::unique_ptr<QWidget> sheet, QSize size) : m_sheet(std::move(sheet)) {
        // The cast is unchecked: the widget passed in must be a MomentWatchBuilderSheet, although
        // the type says QWidget because that is what shotSheet returns.
        auto* built = static_cast<MomentWatchBuilderSheet*>(m_sheet.get());
        // The picture is taken once, here. Later changes to the sheet do not show, and the sheet
        // must already have its dialog open.
        QImage picture = renderWidget(*m_sheet, size);
        if (QMessageBox* box = built->discardDialog()) {
            const QImage over = renderWidget(*box);
            QPainter painter(&picture);
            // Dims the sheet before the dialog is drawn, so the shade lies under the dialog and
            // not over it.
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
            // Centred across and 80 pixels from the top. On a 700 wide picture a dialog 400 wide
            // starts at x = (700 - 400) / 2 = 150.
            painter.drawImage(QPoint((picture.width() - over.width()) / 2, 80), over);
        }
        setPixmap(QPixmap::fromImage(picture));
        setFixedSize(picture.size());
    }

private:
    // Not read after construction; held so that the sheet lives as long as the label showing its
    // picture.
    std::unique_ptr<QWidget> m_sheet;
};

// The section scrolled into view in the sheet's column.
void scrollTo(MomentWatchBuilderSheet& sheet, QWidget* section) {
    // The sheet may contain several scroll areas, so the one whose content holds the section is
    // looked for. If there is none nothing moves. The margin of 60 pixels keeps the section off
    // the area's upper and lower edge.
    for (auto* area : sheet.findChildren<QScrollArea*>())
        if (area->widget() && area->widget()->isAncestorOf(section)) {
            area->ensureWidgetVisible(section, 0, 60);
            return;
        }
}

// A rule typed and, once the preview has answered (or is loading), the preview in view.
void previewShot(MomentWatchBuilderSheet& s, const QString& rule, bool answers) {
    // Needs a sheet with a model, as the name field and the model are used unchecked.
    auto* field = static_cast<QLineEdit*>(findByIdentifier(&s, ID::builderName));
    typeInto(field, QStringLiteral("Budget talks"));
    typeRule(s, rule);
    MomentWatchBuilderModel* model = s.model();
    // With an answer configured the preview is done when its task is gone. Without one the task
    // does not end, so the loading state itself is what to wait for.
    dev::awaitCondition([&] {
        return answers ? !model->hasPreviewTask()
                       : model->previewState().kind == MomentWatchBuilderPreviewState::Kind::loading;
    });
    settle();
    scrollTo(s, s.previewSection());
}

std::unique_ptr<QWidget> previewStateShot(ViewFixture& f, std::optional<MomentWatchBuilderPreviewState> answer) {
    auto& fake = f.make<FakeController>();
    fake.previewAnswer = std::move(answer);
    // Read from the controller, as the parameter has been moved from. The lambda takes it by value
    // because it has to match what the controller will do: true without an answer would wait for a
    // preview that does not finish.
    const bool answers = fake.previewAnswer.has_value();
    return shotWith(fake, MomentWatchBuilderMode::create(),
                    [answers](MomentWatchBuilderSheet& s) { previewShot(s, QStringLiteral("budget review"), answers); });
}

MomentWatchBuilderPreviewState fixturePreview() {
    MomentWatchPreview preview;
    // The counts are written by hand and not computed from the sample: 9 moments in 4 files stand
    // beside a sample of four moments in three files, as a sample is only part of the result.
    preview.summary = MomentWatchExactSummary{14, 9, 4};
    preview.coverage = MomentWatchCoverage::partial(1, 3);
    const std::vector<std::pair<std::string, double>> moments = {
        {"/media/talks/Quarterly review.mov", 75}, {"/media/talks/Budget call.m4a", 12.5},
        {"/media/calls/Vendor sync.mp4", 1234.25}, {"/media/calls/Vendor sync.mp4", 1300}};
    for (const auto& [path, start] : moments) {
        MomentMatch match;
        match.mediaPath = path;
        // Eight seconds per moment, so a start of 12.5 gives 12.5 to 20.5. The starts vary from
        // under a minute to over twenty minutes, some with fractions, to bring out different time
        // formats.
        match.interval = MomentInterval(start, start + 8);
        MomentEvidence evidence;
        evidence.mediaPath = path;
        evidence.summary = "We went over the budget review line by line and agreed that the travel allowance stays "
                           "where it is until the second quarter, when the vendor contracts come up for renewal and "
                           "the finance team can see whether the new pricing holds. Until then every request goes "
                           "through the shared review sheet, and anything above the limit waits for sign-off.";
        match.evidence.push_back(evidence);
        preview.sample.push_back(match);
    }
    return MomentWatchBuilderPreviewState::value(std::move(preview));
}

// This entry and those below build their widgets inside the lambda. The constants themselves are
// initialised at program start, before an application object exists, and a QWidget cannot be made
// then.
const ViewGalleryEntry kCreate("moment-watch.builder.create", "The builder for a new Moment Watch", QSize(700, 700),
                               [](ViewFixture& f) { return shotSheet(f, MomentWatchBuilderMode::create()); });
const ViewGalleryEntry kEdit("moment-watch.builder.edit", "The builder editing a saved watch: Delete Watch, no changes",
                             QSize(700, 700),
                             [](ViewFixture& f) { return shotSheet(f, MomentWatchBuilderMode::edit(fixtureWatch())); });
const ViewGalleryEntry kDuplicate("moment-watch.builder.duplicate", "The builder duplicating a saved watch",
                                  QSize(700, 700), [](ViewFixture& f) {
                                      return shotSheet(f, MomentWatchBuilderMode::duplicate(fixtureWatch()));
                                  });
const ViewGalleryEntry kUnsupported("moment-watch.builder.unsupported", "The read-only notice of an unsupported definition",
                                    QSize(560, 300), [](ViewFixture& f) {
                                        UnsupportedMomentWatchDefinition record;
                                        record.name = "Archived interviews";
                                        return shotSheet(f, MomentWatchBuilderMode::unsupported(record));
                                    });
const ViewGalleryEntry kRuleEditor("moment-watch.builder.rule-editor",
                                   "A rule with a dangling AND: underlined, its status and Show Rule Issue",
                                   QSize(700, 700), [](ViewFixture& f) {
                                       return shotSheet(f, MomentWatchBuilderMode::create(), [](MomentWatchBuilderSheet& s) {
                                           // Ends in an operator without a right side, which is
                                           // what makes the rule incomplete; completing it would
                                           // lose the state this view is for.
                                           typeRule(s, QStringLiteral("contract OR agreement AND"));
                                       });
                                   });
const ViewGalleryEntry kStructure("moment-watch.builder.structure", "A nested rule with Matches when open",
                                  QSize(700, 900), [](ViewFixture& f) {
                                      return shotSheet(f, MomentWatchBuilderMode::create(), [](MomentWatchBuilderSheet& s) {
                                          typeRule(s, QStringLiteral("(contract OR agreement) AND \"termination clause\" AND NOT draft"));
                                          // The structure is closed at first, so it is clicked
                                          // open after the rule has been typed; typeRule has
                                          // settled by then and the toggle reflects the new rule.
                                          static_cast<QAbstractButton*>(findByIdentifier(&s, ID::builderBooleanPreview))->click();
                                      });
                                  });
const ViewGalleryEntry kDiscard("moment-watch.builder.discard", "Cancel on a changed draft: the discard confirmation",
                                QSize(700, 700), [](ViewFixture& f) -> std::unique_ptr<QWidget> {
                                    auto sheet = shotSheet(f, MomentWatchBuilderMode::create(), [](MomentWatchBuilderSheet& s) {
                                        auto* field = static_cast<QLineEdit*>(findByIdentifier(&s, ID::builderName));
                                        typeInto(field, QStringLiteral("Client follow-ups"));
                                        // The typed name makes the draft differ from a new one, so
                                        // Cancel asks before closing. shotWith settles after this
                                        // step, and the dialog is open by the time SheetWithDialog
                                        // looks for it.
                                        buttonOf(&s, QStringLiteral("Cancel"))->click();
                                    });
                                    return std::make_unique<SheetWithDialog>(std::move(sheet), QSize(700, 700));
                                });

const ViewGalleryEntry kScopes(
    "moment-watch.builder.scopes",
    "Look in with seven folders: the filter, an Offline folder and an Unavailable saved scope", QSize(700, 700),
    [](ViewFixture& f) {
        auto& fake = f.make<FakeController>();
        // Seven rows come from five enabled folders plus the two saved scopes not among them,
        // "/media/old projects" and "/media/podcasts"; "/media/talks" is in both and counts once.
        // Seven is the number from which the filter is shown, so removing one folder here would
        // make it disappear.
        fake.enabled = {"/media/calls", "/media/interviews", "/media/Réunions d'équipe", "/media/talks",
                        "/Volumes/Archive/2024 recordings/quarterly reviews and planning sessions"};
        fake.current = "/media/talks";
        // Enabled but not reachable, which gives Offline, whereas a saved scope outside the
        // enabled set gives Unavailable. Must be set before shotWith, which copies it into the
        // folder test.
        fake.unreachable = {"/Volumes/Archive/2024 recordings/quarterly reviews and planning sessions"};
        const MomentWatchDefinition saved(
            *Uuid::parse("AAAAAAAA-0000-4000-8000-000000000002"), "Client follow-ups",
            {MomentWatchScope("/media/talks"), MomentWatchScope("/media/old projects"), MomentWatchScope("/media/podcasts")},
            TranscriptMomentRule(2, 1, "contract AND NOT draft"), MomentResultPolicy(2, 3, 1), secondsAt(1'700'000'000),
            secondsAt(1'700'000'500));
        return shotWith(fake, MomentWatchBuilderMode::edit(saved),
                        [](MomentWatchBuilderSheet& s) { scrollTo(s, s.scopeSection()); });
    });
const ViewGalleryEntry kScopesNoTranscription(
    "moment-watch.builder.scopes.no-transcription",
    "Look in when no folder has transcription: the folder browsed, the text and Open Intelligence Settings",
    QSize(700, 700), [](ViewFixture& f) {
        auto& fake = f.make<FakeController>();
        // The current folder keeps its default, so there is still a folder browsed to show
        // although none has transcription.
        fake.enabled = {};
        return shotWith(fake, MomentWatchBuilderMode::create(),
                        [](MomentWatchBuilderSheet& s) { scrollTo(s, s.scopeSection()); });
    });
const ViewGalleryEntry kBoundaries("moment-watch.builder.boundaries",
                                   "Moment Boundaries of a new watch: three rows and the merge-gap text", QSize(700, 700),
                                   [](ViewFixture& f) {
                                       return shotSheet(f, MomentWatchBuilderMode::create(), [](MomentWatchBuilderSheet& s) {
                                           scrollTo(s, s.boundariesSection());
                                       });
                                   });
const ViewGalleryEntry kBoundariesTagMode(
    "moment-watch.builder.boundaries.tag-mode", "Moment Boundaries for a tag rule: two rows and the tag-mode text",
    QSize(700, 700), [](ViewFixture& f) {
        return shotSheet(f, MomentWatchBuilderMode::create(), [](MomentWatchBuilderSheet& s) {
            // A rule on a tag switches the section to its tag-mode text and to two rows. The
            // scrolling comes after it, since the change alters the section's height.
            typeRule(s, QStringLiteral("tag:client"));
            scrollTo(s, s.boundariesSection());
        });
    });
const ViewGalleryEntry kBoundariesInvalid(
    "moment-watch.builder.boundaries.invalid",
    "Text that is no number in Context after: the correction line and the preview's correction text", QSize(700, 700),
    [](ViewFixture& f) {
        return shotSheet(f, MomentWatchBuilderMode::create(), [](MomentWatchBuilderSheet& s) {
            // A complete rule is typed first, so that the correction asked for concerns the
            // boundary field and not an empty rule.
            typeRule(s, QStringLiteral("budget review"));
            const auto* row = s.boundariesSection()->row(kMomentWatchContextAfterLabel);
            row->field->selectAll();
            typeInto(row->field, QStringLiteral("two"));
            scrollTo(s, s.boundariesSection());
        });
    });
const ViewGalleryEntry kPreviewValue("moment-watch.builder.preview.value",
                                     "Live Preview with counts, partial coverage and three sample Moments",
                                     QSize(700, 700), [](ViewFixture& f) { return previewStateShot(f, fixturePreview()); });
// No answer is passed, so the controller leaves the preview open and the section stays in its
// loading state.
const ViewGalleryEntry kPreviewLoading("moment-watch.builder.preview.loading", "Live Preview while the preview runs",
                                       QSize(700, 700), [](ViewFixture& f) { return previewStateShot(f, std::nullopt); });
const ViewGalleryEntry kPreviewFailed("moment-watch.builder.preview.failed", "Live Preview after a failed preview",
                                      QSize(700, 700), [](ViewFixture& f) {
                                          // The empty text does not matter: the controller looks
                                          // at the kind and raises its own error message.
                                          return previewStateShot(f, MomentWatchBuilderPreviewState::failed(""));
                                      });
const ViewGalleryEntry kPreviewUnavailable("moment-watch.builder.preview.unavailable",
                                           "Live Preview when no chosen folder can answer", QSize(700, 700),
                                           [](ViewFixture& f) {
                                               return previewStateShot(f, MomentWatchBuilderPreviewState::unavailable());
                                           });

}  // namespace

TOVRIN_DEV_COMMAND("watch builder sheet",
                   "Open the Moment Watch builder sheet offscreen over fake operations, type, press, report", {},
                   sheetCommand);
