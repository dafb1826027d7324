// The Moment Watch builder sheet offscreen over a controller of fake
// operations:
//
//   watch builder sheet --mode create|edit|duplicate|unsupported [--definition FILE]
//                       [--name TEXT] [--type TEXT] --press save|cancel|delete|none
//                       [--controller ok|fail]
//
// FILE holds a definition as the store encodes it (edit and duplicate; a
// fixture watch otherwise). --name replaces the name, --type types the rule
// into the editor key by key (after selecting what is there). --press
// presses the button (delete also confirms). Prints, as JSON: "texts" (the
// visible texts by identifier), "dialog" (the confirmation that opened, or
// null), "calls" (what the sheet asked of the controller) and "cleared"
// (whether the request was cleared). Exits 2 on bad arguments.
//
// Also the sheet's views in the ui shot gallery.
#include "command_registry.h"
#include "core_application.h"
#include "fixed_look_application.h"

#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_sheet.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_query_editor.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/disclosure_toggle.h"
#include "Tovrin/uikit/view_gallery.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <fstream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace ID = InteractionID::MomentWatch;

SystemTime secondsAt(double seconds) {
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(seconds)));
}

MomentWatchDefinition fixtureWatch() {
    return MomentWatchDefinition(*Uuid::parse("AAAAAAAA-0000-4000-8000-000000000001"), "Client follow-ups",
                                 {MomentWatchScope("/media/talks"), MomentWatchScope("/media/calls")},
                                 TranscriptMomentRule(2, 1, "contract AND NOT draft"), MomentResultPolicy(2, 3, 1),
                                 secondsAt(1'700'000'000), secondsAt(1'700'000'500));
}

// The application's side: every call recorded; stores answer at once, ok or failing.
struct FakeController {
    bool fails = false;
    std::optional<MomentWatchBuilderPresentation> shown;
    bool cleared = false;
    Json calls = Json::array();

    MomentWatchBuilderServices services() {
        MomentWatchBuilderServices s;
        s.enabledDirectories = [] { return MomentWatchBuilderServices::PathSet{"/media/calls", "/media/talks"}; };
        s.currentFolder = [] { return std::filesystem::path("/media/talks"); };
        s.preview = [this](const MomentWatchDefinition& d, MomentWatchBuilderModel::PreviewDone) {
            calls.push_back(Json{{"call", "preview"}, {"query", d.rule().query()}});
            return std::make_shared<MomentWatchTask>();
        };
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
        s.reachability = [](const std::string&) { return true; };
        s.shownPresentation = [this] { return shown; };
        s.clearPresentation = [this](const Uuid& id) {
            if (shown && shown->id == id) {
                shown.reset();
                cleared = true;
            }
        };
        s.deleteWatch = [this](const Uuid& id, std::function<void(bool)> done) {
            calls.push_back(Json{{"call", "delete"}, {"id", id.string()}});
            done(!fails);
        };
        s.prepareModel = [](MomentWatchBuilderModel& model) { model.setFailureReporter([](const TovrinFailure&) {}); };
        return s;
    }

    std::unique_ptr<MomentWatchBuilderSheet> open(MomentWatchBuilderMode mode) {
        shown = MomentWatchBuilderPresentation{Uuid::random(), std::move(mode), std::nullopt};
        return std::make_unique<MomentWatchBuilderSheet>(*shown, services());
    }
};

void settle() {
    for (int i = 0; i < 5; ++i) dev::awaitEvents(5);
}

QPushButton* buttonOf(QWidget* root, const QString& title) {
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == title) return b;
    return nullptr;
}

void typeInto(QWidget* widget, const QString& text) {
    widget->setFocus();
    for (const QChar ch : text) {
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

Json visibleTexts(QWidget* root) {
    Json out = Json::object();
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // Only the vocabulary's identifiers, not Qt's own object names.
        const QString id = automationIdentifier(widget);
        if (!id.startsWith(QStringLiteral("moment-watch.")) && !id.startsWith(QStringLiteral("momentWatch."))) continue;
        if (!widget->isVisibleTo(root)) continue;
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
    out["labels"] = labels;
    return out;
}

int sheetCommand(Arguments& a) {
    const std::string modeName = a.value("mode").value_or("");
    const auto kind = momentWatchBuilderModeKind(modeName);
    if (!kind) throw CommandError("--mode must be create, edit, duplicate or unsupported", 2);
    const std::string press = a.value("press").value_or("none");
    if (press != "save" && press != "cancel" && press != "delete" && press != "none")
        throw CommandError("--press must be save, cancel, delete or none", 2);
    const std::string controller = a.value("controller").value_or("ok");
    if (controller != "ok" && controller != "fail") throw CommandError("--controller must be ok or fail", 2);
    MomentWatchDefinition watch = fixtureWatch();
    if (const auto file = a.value("definition")) {
        std::ifstream in(*file);
        if (!in) throw CommandError("cannot read " + *file, 2);
        try {
            watch = decodeMomentWatchDefinition(Json::parse(in));
        } catch (const std::exception& bad) {
            throw CommandError("--definition: " + std::string(bad.what()), 2);
        }
    }
    MomentWatchBuilderMode mode = MomentWatchBuilderMode::create();
    if (*kind == MomentWatchBuilderMode::Kind::edit) mode = MomentWatchBuilderMode::edit(watch);
    if (*kind == MomentWatchBuilderMode::Kind::duplicate) mode = MomentWatchBuilderMode::duplicate(watch);
    if (*kind == MomentWatchBuilderMode::Kind::unsupported) {
        UnsupportedMomentWatchDefinition record;
        record.name = watch.name();
        mode = MomentWatchBuilderMode::unsupported(record);
    }

    preferOffscreenWithoutDisplay();
    const auto app = makeFixedLookApplication();
    FakeController fake;
    fake.fails = controller == "fail";
    auto sheet = fake.open(mode);
    sheet->show();
    settle();
    if (sheet->model()) {
        if (const auto name = a.value("name")) {
            auto* field = static_cast<QLineEdit*>(findByIdentifier(sheet.get(), ID::builderName));
            field->selectAll();
            typeInto(field, QString::fromStdString(*name));
        }
        if (const auto rule = a.value("type")) typeRule(*sheet, QString::fromStdString(*rule));
    }
    Json dialog;
    if (press == "save" && sheet->model()) {
        if (QPushButton* save = buttonOf(sheet.get(), QStringLiteral("Save")); save && save->isEnabled()) save->click();
    } else if (press == "cancel") {
        if (sheet->model())
            buttonOf(sheet.get(), QStringLiteral("Cancel"))->click();
        else
            buttonOf(sheet.get(), QStringLiteral("Close"))->click();
    } else if (press == "delete" && sheet->model()) {
        QWidget* remove = findByIdentifier(sheet.get(), ID::builderDelete);
        if (remove && remove->isVisibleTo(sheet.get())) {
            static_cast<QPushButton*>(remove)->click();
            settle();
            if (QMessageBox* box = sheet->deleteDialog()) {
                dialog = box->text().toStdString();
                box->findChild<QPushButton*>(QStringLiteral("destructive"))->click();
            }
        }
    }
    settle();
    if (sheet->discardDialog()) dialog = sheet->discardDialog()->text().toStdString();
    printJson({{"mode", modeName},
               {"texts", visibleTexts(sheet.get())},
               {"dialog", dialog},
               {"calls", fake.calls},
               {"cleared", fake.cleared}});
    return 0;
}

// ---- The sheet's views for ui shot

std::unique_ptr<QWidget> shotSheet(ViewFixture& fixture, MomentWatchBuilderMode mode,
                                   const std::function<void(MomentWatchBuilderSheet&)>& prepare = {}) {
    auto& fake = fixture.make<FakeController>();
    auto sheet = fake.open(std::move(mode));
    sheet->resize(700, 700);
    sheet->show();
    settle();
    if (prepare) prepare(*sheet);
    settle();
    return sheet;
}

// The sheet's picture with its confirmation drawn over its middle (the dialog is a window of its own).
class SheetWithDialog final : public QLabel {
public:
    SheetWithDialog(std::unique_ptr<QWidget> sheet, QSize size) : m_sheet(std::move(sheet)) {
        auto* built = static_cast<MomentWatchBuilderSheet*>(m_sheet.get());
        QImage picture = renderWidget(*m_sheet, size);
        if (QMessageBox* box = built->discardDialog()) {
            const QImage over = renderWidget(*box);
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
            painter.drawImage(QPoint((picture.width() - over.width()) / 2, 80), over);
        }
        setPixmap(QPixmap::fromImage(picture));
        setFixedSize(picture.size());
    }

private:
    std::unique_ptr<QWidget> m_sheet;
};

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
                                           typeRule(s, QStringLiteral("contract OR agreement AND"));
                                       });
                                   });
const ViewGalleryEntry kStructure("moment-watch.builder.structure", "A nested rule with Matches when open",
                                  QSize(700, 900), [](ViewFixture& f) {
                                      return shotSheet(f, MomentWatchBuilderMode::create(), [](MomentWatchBuilderSheet& s) {
                                          typeRule(s, QStringLiteral("(contract OR agreement) AND \"termination clause\" AND NOT draft"));
                                          static_cast<QAbstractButton*>(findByIdentifier(&s, ID::builderBooleanPreview))->click();
                                      });
                                  });
const ViewGalleryEntry kDiscard("moment-watch.builder.discard", "Cancel on a changed draft: the discard confirmation",
                                QSize(700, 700), [](ViewFixture& f) -> std::unique_ptr<QWidget> {
                                    auto sheet = shotSheet(f, MomentWatchBuilderMode::create(), [](MomentWatchBuilderSheet& s) {
                                        auto* field = static_cast<QLineEdit*>(findByIdentifier(&s, ID::builderName));
                                        typeInto(field, QStringLiteral("Client follow-ups"));
                                        buttonOf(&s, QStringLiteral("Cancel"))->click();
                                    });
                                    return std::make_unique<SheetWithDialog>(std::move(sheet), QSize(700, 700));
                                });

}  // namespace

TOVRIN_DEV_COMMAND("watch builder sheet",
                   "Open the Moment Watch builder sheet offscreen over fake operations, type, press, report", {},
                   sheetCommand);
