// tovrin-dev's tag controller over a real tag database and an event loop:
//
//   tags controller run --db FILE SCRIPT.json [--volume-facts F]
//
// SCRIPT.json is an array of steps, each an object {"step": NAME, ...}; a tag
// is named by "tagID" or by "tag" (its name, looked up when the step runs):
//   rename {tag | tagID, name}            delete {tag | tagID}
//   remove-moments {path, moments: [{tag | tagID, range: {startSeconds, endSeconds}}]}
//   remove-file-tags {paths: [PATH], includingMoments: bool}
//   restore | import-backup {backup: FILE (absent: the panel is cancelled)}:
//     a backup that is refused, or whose restore fails, exits 1 after its line
//   export-backup {destination: FILE (absent: the panel is cancelled)}: a
//     backup that could not be saved exits 1 after its line
//   verify {paths: [PATH]}: prints the matched "sourceIDs"; a failed check
//     exits 1 with the controller's message
//   trim-start | split {path, tags: [tag | tagID], range, playhead}
//   locate {sourceID, chosen: PATH (absent: the panel is cancelled)}
//   undo | redo
//   present-sheet {selections: [{path, range (absent: the whole file)}], host (a UUID, optional)}
//   finish-sheet | cancel-sheet
//   outside {op, args}: a write straight to the store, past the controller
//     (op and args as `tags edit` takes them; restore's args {"backup": FILE})
//   hold {request: STEP}: STEP (rename or delete) runs with its store call
//     held until the next step has answered, so that one meets a busy
//     controller; a line for "released" follows once the held change ended
// The whole script is read and checked before anything runs; a malformed
// one exits 1 with a message. A step ends once the controller is no longer
// busy and its request has answered. After each step one line of JSON:
// {"step", "answer" (the request's Boolean answer, else null),
//  "errorMessage", "sheetMessage" (the sheet editor's), "undoActionName",
//  "redoActionName", "undoCount", "redoCount", "onChange" (whether it ran),
//  "isPresented", "sheetChanges" (their count, null while the sheet is closed),
//  "sourceIDs" (verify's, sorted; null for other steps)}.
#include "command_registry.h"
#include "core_application.h"
#include "tags_edit_operation.h"
#include "tags_failure.h"
#include "volume_facts_option.h"

#include "tests/support/scripted_tag_file_choices.h"
#include "tests/support/test_gate.h"

#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include <algorithm>
#include <iostream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// The tag a step names, by id or by its name as shown (or its key).
struct TagReference {
    std::optional<Uuid> id;
    std::string name;
};

struct Step {
    std::string name;
    Json args;
    std::optional<TagReference> tag;
    std::unique_ptr<Step> held;  // hold: the step whose store call waits
};

const Json& member(const Json& object, const char* key, const std::string& step) {
    if (!object.contains(key)) throw CommandError("step \"" + step + "\" needs \"" + key + "\"");
    return object[key];
}

std::string textMember(const Json& object, const char* key, const std::string& step) {
    const Json& value = member(object, key, step);
    if (!value.is_string()) throw CommandError("step \"" + step + "\": \"" + key + "\" is not text");
    return value.get<std::string>();
}

const Json& arrayMember(const Json& object, const char* key, const std::string& step) {
    const Json& value = member(object, key, step);
    if (!value.is_array()) throw CommandError("step \"" + step + "\": \"" + key + "\" is not an array");
    return value;
}

TagReference tagOf(const Json& object, const std::string& step) {
    if (object.contains("tagID")) return {tovrin::detail::requireUuid(object, "tagID"), {}};
    return {std::nullopt, textMember(object, "tag", step)};
}

MomentInterval rangeOf(const Json& value, const std::string& step) {
    if (!value.is_object()) throw CommandError("step \"" + step + "\": a range is not an object");
    try {
        return decodeMomentInterval(value);
    } catch (const std::exception& error) {
        throw CommandError("step \"" + step + "\": " + error.what());
    }
}

// Reads and checks one step; CommandError says what is wrong with it.
std::unique_ptr<Step> stepOf(const Json& value, std::size_t index) {
    if (!value.is_object()) throw CommandError("step " + std::to_string(index + 1) + " is not an object");
    auto step = std::make_unique<Step>();
    step->name = textMember(value, "step", "step " + std::to_string(index + 1));
    step->args = value;
    const std::string& name = step->name;
    if (name == "rename") {
        step->tag = tagOf(value, name);
        textMember(value, "name", name);
    } else if (name == "delete") {
        step->tag = tagOf(value, name);
    } else if (name == "remove-moments") {
        textMember(value, "path", name);
        for (const Json& moment : arrayMember(value, "moments", name)) {
            if (!moment.is_object()) throw CommandError("step \"remove-moments\": a Moment is not an object");
            tagOf(moment, name);
            rangeOf(member(moment, "range", name), name);
        }
    } else if (name == "remove-file-tags") {
        for (const Json& path : arrayMember(value, "paths", name))
            if (!path.is_string()) throw CommandError("step \"remove-file-tags\": a path is not text");
        if (!member(value, "includingMoments", name).is_boolean())
            throw CommandError("step \"remove-file-tags\": \"includingMoments\" is not true or false");
    } else if (name == "restore" || name == "import-backup") {
        if (value.contains("backup")) textMember(value, "backup", name);
    } else if (name == "export-backup") {
        if (value.contains("destination")) textMember(value, "destination", name);
    } else if (name == "verify") {
        for (const Json& path : arrayMember(value, "paths", name))
            if (!path.is_string()) throw CommandError("step \"verify\": a path is not text");
    } else if (name == "trim-start" || name == "split") {
        textMember(value, "path", name);
        for (const Json& tag : arrayMember(value, "tags", name)) {
            if (!tag.is_object()) throw CommandError("step \"" + name + "\": a tag is not an object");
            tagOf(tag, name);
        }
        rangeOf(member(value, "range", name), name);
        if (!member(value, "playhead", name).is_number())
            throw CommandError("step \"" + name + "\": \"playhead\" is not a number");
    } else if (name == "locate") {
        tovrin::detail::requireUuid(value, "sourceID");
        if (value.contains("chosen")) textMember(value, "chosen", name);
    } else if (name == "present-sheet") {
        for (const Json& selection : arrayMember(value, "selections", name)) {
            if (!selection.is_object()) throw CommandError("step \"present-sheet\": a selection is not an object");
            textMember(selection, "path", name);
            if (selection.contains("range")) rangeOf(selection["range"], name);
        }
        if (value.contains("host")) tovrin::detail::requireUuid(value, "host");
    } else if (name == "outside") {
        textMember(value, "op", name);
        if (!member(value, "args", name).is_object()) throw CommandError("step \"outside\": \"args\" is not an object");
    } else if (name == "hold") {
        step->held = stepOf(member(value, "request", name), index);
        const std::string& inner = step->held->name;
        if (inner != "rename" && inner != "delete")
            throw CommandError("step \"hold\" holds rename or delete, not \"" + inner + "\"");
    } else if (name != "undo" && name != "redo" && name != "finish-sheet" && name != "cancel-sheet") {
        throw CommandError("unknown step \"" + name +
                           "\": rename, delete, remove-moments, remove-file-tags, restore, import-backup, "
                           "export-backup, verify, trim-start, split, locate, undo, redo, present-sheet, "
                           "finish-sheet, cancel-sheet, outside or hold");
    }
    return step;
}

std::vector<std::unique_ptr<Step>> scriptOf(const std::string& path) {
    const Json script = readJsonFile(path);
    if (!script.is_array()) throw CommandError(path + ": the script is not an array of steps");
    std::vector<std::unique_ptr<Step>> steps;
    for (std::size_t i = 0; i < script.size(); ++i) steps.push_back(stepOf(script[i], i));
    return steps;
}

class ScriptRunner {
public:
    ScriptRunner(std::shared_ptr<UserTagStore> store)
        : m_store(std::move(store)), m_choices(std::make_shared<test::ScriptedTagFileChoices>()),
          m_controller(m_launcher, m_store) {
        m_controller.setFileChooser(m_choices);
        m_controller.onChange = [this] { ++m_changes; };
    }
    ~ScriptRunner() {
        if (m_latch) m_latch->open();  // a failed step leaves none waiting
    }

    void run(const Step& step) {
        const bool holding = static_cast<bool>(m_latch);
        const int changesBefore = m_changes;
        m_answer = nullptr;
        m_sourceIDs = nullptr;
        start(step);
        if (step.name == "hold") {
            // Left running: the next step meets it.
        } else if (holding) {
            awaitOrFail([&] { return !m_pending; }, step.name);
        } else {
            settle(step.name);
        }
        // A restore that read its file clears the message first (the change
        // pipeline does), so one standing now is the restore's own failure.
        if (m_checksBackup && m_controller.errorMessage()) m_backupFailed = true;
        print(step.name, m_answer, changesBefore);
        if (m_backupFailed) m_failure = m_controller.errorMessage().value_or("the backup step failed");
        m_checksBackup = m_backupFailed = false;
        if (m_failure) throw CommandError(*m_failure);
        if (holding && step.name != "hold") release();
    }

    // The end of the script: a change still held is let go.
    void finish() {
        if (m_latch) release();
    }

private:
    Uuid tagID(const TagReference& tag) const {
        if (tag.id) return *tag.id;
        const UserTagArchive archive = m_store->archive();
        for (const UserTag& stored : archive.tags)
            if (stored.name.display() == tag.name || stored.name.key() == tag.name)
                return stored.id;
        throw CommandError("no tag is named \"" + tag.name + "\"");
    }

    // Wraps the operation so its store call waits on the latch when held.
    static UserTagController::Operation held(UserTagController::Operation operation,
                                             const std::shared_ptr<test::TestGate>& latch) {
        if (!latch) return operation;
        return [operation = std::move(operation), latch](UserTagStore& store) {
            latch->pass();
            return operation(store);
        };
    }

    void start(const Step& step) {
        const std::string& name = step.name;
        const Json& args = step.args;
        if (name == "hold") {
            if (!m_latch) {
                m_latch = std::make_shared<test::TestGate>();
                m_latch->close();
            }
            m_holdingNow = true;
            start(*step.held);
            m_holdingNow = false;
            return;
        }
        const std::shared_ptr<test::TestGate> latch = m_holdingNow ? m_latch : nullptr;
        if (name == "rename") {
            m_answer = m_controller.requestChange(
                held(UserTagController::makeRenameTagChange(tagID(*step.tag), args["name"].get<std::string>()), latch));
        } else if (name == "delete") {
            m_answer = m_controller.requestChange(held(UserTagController::makeDeleteTagChange(tagID(*step.tag)), latch));
        } else if (name == "remove-moments") {
            std::vector<UserTagController::TagMoment> moments;
            for (const Json& moment : args["moments"])
                moments.push_back({tagID(tagOf(moment, name)), rangeOf(moment["range"], name)});
            m_pending = true;
            m_controller.removeMoments(args["path"].get<std::string>(), std::move(moments),
                                       [this](bool changed) {
                                           m_answer = changed;
                                           m_pending = false;
                                       });
        } else if (name == "remove-file-tags") {
            std::vector<std::filesystem::path> paths;
            for (const Json& path : args["paths"]) paths.emplace_back(path.get<std::string>());
            m_pending = true;
            m_controller.removeFileTags(std::move(paths), args["includingMoments"].get<bool>(),
                                        [this] { m_pending = false; });
        } else if (name == "restore" || name == "import-backup") {
            // The file is read off the main thread; the change, if any, follows.
            m_choices->backups = {chosen(args, "backup")};
            m_pending = m_choices->backups.front().has_value();
            const auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = QObject::connect(&m_controller, &UserTagController::restoreFileRead, &m_controller,
                                           [this, connection](bool valid) {
                                               QObject::disconnect(*connection);
                                               m_pending = false;
                                               if (!valid) m_backupFailed = true;
                                           });
            m_controller.importTagsBackup();
            if (!m_pending) QObject::disconnect(*connection);
            m_checksBackup = m_pending;
        } else if (name == "export-backup") {
            m_choices->destinations = {chosen(args, "destination")};
            m_pending = m_choices->destinations.front().has_value();
            const auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = QObject::connect(&m_controller, &UserTagController::exportFinished, &m_controller,
                                           [this, connection](bool saved) {
                                               QObject::disconnect(*connection);
                                               m_answer = saved;
                                               m_pending = false;
                                               if (!saved) m_backupFailed = true;
                                           });
            m_controller.exportTagsBackup();
            if (!m_pending) QObject::disconnect(*connection);
        } else if (name == "verify") {
            std::vector<std::filesystem::path> paths;
            for (const Json& path : args["paths"]) paths.emplace_back(path.get<std::string>());
            m_pending = true;
            m_controller.verifySources(std::move(paths), [this](std::set<Uuid> ids, std::exception_ptr error) {
                m_pending = false;
                if (error) {
                    m_failure = UserTagController::kStorageUnreadableChangeMessage;
                    return;
                }
                Json list = Json::array();
                for (const Uuid& id : ids) list.push_back(id.string());
                m_sourceIDs = std::move(list);
            });
        } else if (name == "trim-start" || name == "split") {
            std::set<Uuid> tags;
            for (const Json& tag : args["tags"]) tags.insert(tagID(tagOf(tag, name)));
            const MomentInterval range = rangeOf(args["range"], name);
            const double playhead = args["playhead"].get<double>();
            m_pending = true;
            const auto done = [this](bool changed) {
                m_answer = changed;
                m_pending = false;
            };
            if (name == "split") m_controller.splitMomentAtPlayhead(args["path"].get<std::string>(), tags, range, playhead, done);
            else m_controller.trimMomentStart(args["path"].get<std::string>(), tags, range, playhead, done);
        } else if (name == "locate") {
            const Uuid id = tovrin::detail::requireUuid(args, "sourceID");
            const UserTagArchive archive = m_store->archive();
            const auto source = std::find_if(archive.sources.begin(), archive.sources.end(),
                                             [&](const UserTagSource& stored) { return stored.id == id; });
            if (source == archive.sources.end()) throw CommandError("no tag source has the id " + id.string());
            m_choices->originals = {chosen(args, "chosen")};
            m_controller.locateSource(*source);
        } else if (name == "undo") {
            m_controller.undo();
        } else if (name == "redo") {
            m_controller.redo();
        } else if (name == "present-sheet") {
            std::vector<UserTagSelection> selections;
            for (const Json& selection : args["selections"]) {
                const std::filesystem::path path = selection["path"].get<std::string>();
                selections.push_back({path, selection.contains("range")
                                                ? UserTagExtent::range(rangeOf(selection["range"], name))
                                                : UserTagExtent::wholeFile()});
            }
            const std::optional<Uuid> host =
                args.contains("host") ? std::optional(tovrin::detail::requireUuid(args, "host")) : std::nullopt;
            m_controller.presentSheet(std::move(selections), host);
        } else if (name == "finish-sheet") {
            m_controller.finishSheet();
        } else if (name == "cancel-sheet") {
            m_controller.cancelSheet();
        } else if (name == "outside") {
            runTagEdit(*m_store, args["op"].get<std::string>(), args["args"]);
        }
    }

    // A panel's scripted answer: the path, or none (cancelled).
    static std::optional<std::filesystem::path> chosen(const Json& args, const char* key) {
        if (!args.contains(key)) return std::nullopt;
        return std::filesystem::path(args[key].get<std::string>());
    }

    void release() {
        const int changesBefore = m_changes;
        m_latch->open();
        settle("released");
        m_latch.reset();
        print("released", nullptr, changesBefore);
    }

    void settle(const std::string& what) {
        awaitOrFail([&] { return !m_pending && !m_controller.isBusy() && !m_controller.sheet().isLoading(); }, what);
    }

    static void awaitOrFail(const std::function<bool()>& done, const std::string& what) {
        if (!awaitCondition(done)) throw CommandError("step \"" + what + "\" did not finish");
    }

    void print(const std::string& step, const Json& answer, int changesBefore) {
        const auto& changes = m_controller.sheetChanges();
        const Json out{{"step", step},
                       {"answer", answer},
                       {"errorMessage", optionalText(m_controller.errorMessage())},
                       {"sheetMessage", optionalText(m_controller.sheet().errorMessage())},
                       {"undoActionName", optionalText(m_controller.undoActionName())},
                       {"redoActionName", optionalText(m_controller.redoActionName())},
                       {"undoCount", m_controller.undoStack().size()},
                       {"redoCount", m_controller.redoStack().size()},
                       {"onChange", m_changes != changesBefore},
                       {"isPresented", m_controller.isPresented()},
                       {"sheetChanges", changes ? Json(changes->size()) : Json(nullptr)},
                       {"sourceIDs", m_sourceIDs}};
        std::cout << json::encodeCompact(out) << std::endl;
    }

    TaskLauncher m_launcher{2};
    std::shared_ptr<UserTagStore> m_store;
    std::shared_ptr<test::ScriptedTagFileChoices> m_choices;
    UserTagController m_controller;
    std::shared_ptr<test::TestGate> m_latch;  // the held change's, until the next step has answered
    bool m_holdingNow = false;
    int m_changes = 0;
    bool m_pending = false;  // a request that answers later has not yet
    Json m_answer;           // the step's request's, when it answers with a Boolean
    Json m_sourceIDs;        // verify's answer
    std::optional<std::string> m_failure;  // a step that fails the run
    bool m_checksBackup = false;  // a restore whose file was chosen: its change's message counts
    bool m_backupFailed = false;  // the step's backup was refused or not saved
};

TOVRIN_DEV_COMMAND("tags controller run",
                   "Run a script of tag controller requests on a tag database and print the controller after each",
                   {}, [](Arguments& a) {
    return reportingTagStoreFailures([&] {
        const std::string& path = a.positional(1, "tags controller run --db FILE SCRIPT.json")[0];
        const auto steps = scriptOf(path);
        ensureCoreApplication();
        ScriptRunner runner(UserTagStore::open(a.required("db"), volumeFactsOption(a)));
        for (const auto& step : steps) runner.run(*step);
        runner.finish();
        return 0;
    });
});

}  // namespace
