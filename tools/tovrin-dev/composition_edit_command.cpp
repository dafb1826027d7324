// Merge review editing from outside: perform commands on a composition
// through the editor, with undo and redo, and sort one by a key.
//
//   tovrin-dev composition edit FILE [--select ID,...] --command JSON [--undo] [--redo] ...
//   tovrin-dev composition sort FILE --key K [--reversed] [--metadata JSON] [--locale L]
//
// FILE holds the composition test form that "composition build" prints. The
// edit steps run in the order given and the output is one object per step:
// {"step", "action", "changed", "occurrences", "usesCustomOrder", "sortKey",
//  "sortReversed", "canvas", "behavior", "outputMedia", "forceAsk",
//  "transcriptPolicy", "destinationPresent", "selection", "undoDepth", "redoDepth"}.
// A command is one JSON object with the case name as its only key:
//   {"move": {"id": ID, "by": 1}}
//   {"moveOffsets": {"positions": [0, 2], "to": 4, "role": "sequence" | "soundtrackImage"}}
//   {"remove": {"id": ID}}                    {"setForceAsk": true}
//   {"moveSelection": {"ids": [ID, ...], "by": -1}}
//   {"duplicate": {"ids": [...]}}             {"removeSelection": {"ids": [...]}}
//   {"setBehavior": "inOrder" | "imagesOverSound"}
//   {"setOutputMedia": "automatic" | "video" | "audio"}
//   {"setCanvas": "automatic" | "landscape" | "portrait" | "square"}
//   {"setImageDuration": {"ids": [...], "seconds": 3}}
//   {"setRange": {"id": ID, "range": {"start": 1, "end": 4}, "sourceDuration": 60}}
//   {"sort": {"key": "name" | "fileType" | "modifiedDate" | "dateAdded" | "duration",
//             "reversed": false, "metadata": {ID: {"modifiedDate": S, "dateAdded": S}}}}
//   {"resetOrder": {}}                        {"evenlyDistributeImages": {}}
// Dates are seconds since 1970; non-finite numbers are "Infinity", "-Infinity"
// and "NaN". A command that changes nothing reports "changed": false and
// leaves both depths as they were; a malformed one exits 1 naming it.
#include "command_registry.h"
#include "composition_arguments.h"

#include "Tovrin/composition/composition_commands.h"
#include "Tovrin/composition/composition_test_form.h"
#include "Tovrin/composition/media_composition_editor.h"
#include "Tovrin/core/file_name_collator.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <string>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

std::set<Uuid> parseIDs(const std::string& text) {
    std::set<Uuid> ids;
    std::size_t begin = 0;
    while (begin <= text.size() && !text.empty()) {
        const auto comma = text.find(',', begin);
        const auto part = text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        const auto id = Uuid::parse(part);
        if (!id) throw CommandError("--select holds something that is not a UUID: " + part);
        ids.insert(*id);
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
    return ids;
}

TOVRIN_DEV_COMMAND("composition edit",
                   "Perform editing steps on the composition in FILE: --command JSON, --undo and --redo in the order "
                   "given [--select ID,...]; prints the editor after each step",
                   {"undo", "redo"}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("composition edit takes one FILE");
                       MediaCompositionEditor editor(readComposition(a.positional()[0]));
                       if (auto select = a.value("select")) editor.selection = parseIDs(*select);
                       Json steps = Json::array();
                       int number = 0;
                       for (const auto& [name, value] : a.ordered()) {
                           if (name == "select") continue;
                           ++number;
                           const auto before = editor;
                           std::string action = name;
                           if (name == "undo") {
                               editor.undo();
                           } else if (name == "redo") {
                               editor.redo();
                           } else if (name == "command") {
                               std::optional<MediaComposition::Command> command;
                               try {
                                   command = compositionCommandFromTestJson(json::parse(value));
                               } catch (const std::exception& e) {
                                   throw CommandError("--command " + std::to_string(number) + " is not a command: " +
                                                      e.what());
                               }
                               action = command->caseName();
                               editor.perform(*command);
                           } else {
                               throw CommandError("composition edit does not know --" + name);
                           }
                           Json step = editorTestJson(editor);
                           step["step"] = number;
                           step["action"] = action;
                           step["changed"] = !(before == editor);
                           steps.push_back(std::move(step));
                       }
                       printJson(steps);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("composition sort",
                   "The occurrences of the composition in FILE sorted by --key name|fileType|modifiedDate|dateAdded|"
                   "duration [--reversed] [--metadata JSON] [--locale L, else the system's]",
                   {"reversed"}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("composition sort takes one FILE");
                       const auto composition = readComposition(a.positional()[0]);
                       const auto keyText = a.required("key");
                       const auto key = json::enumFromRaw(keyText, kCompositionSortKeyNames);
                       if (!key) throw CommandError("unknown sort key: " + keyText);
                       std::map<Uuid, MediaComposition::SortMetadata> metadata;
                       if (auto text = a.value("metadata")) {
                           try {
                               metadata = sortMetadataFromTestJson(json::parse(*text));
                           } catch (const std::exception& e) {
                               throw CommandError(std::string("--metadata is not sort metadata: ") + e.what());
                           }
                       }
                       const auto locale = a.value("locale");
                       const FileNameCollator collator(locale ? QLocale(QString::fromStdString(*locale)) : QLocale());
                       Json out = Json::array();
                       for (const auto& o : composition.sortedOccurrences(*key, a.has("reversed"), metadata, collator))
                           out.push_back(occurrenceTestJson(o));
                       printJson({{"occurrences", out}});
                       return 0;
                   });

}  // namespace
