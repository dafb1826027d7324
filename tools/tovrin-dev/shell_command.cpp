// The shell's policies from outside: the pane layout of a window width, the
// keyboard shortcut table with its Linux sequences, the count titles and the
// outside actions' parameters; and the pane scaffold's views for ui shot.
#include "command_registry.h"

#include "Tovrin/design/design.h"
#include "Tovrin/panelayout/app_pane_layout.h"
#include "Tovrin/shell/shell.h"
#include "Tovrin/shell/shell_ui/shell_ui.h"
#include "Tovrin/uikit/uikit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Reads a switch that must be given and must be exactly "on" or "off"; "On" or "true" is refused,
// with the option's name and the value in the message.
bool paneSwitch(const Arguments& a, const std::string& name) {
    const std::string value = a.required(name);
    if (value == "on") return true;
    if (value == "off") return false;
    throw CommandError("--" + name + " takes on or off, got \"" + value + "\"", 2);
}

// NaN and infinities print as null in JSON; say what they were.
Json layoutWidthJson(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

int paneLayoutCommand(Arguments& a) {
    const bool library = paneSwitch(a, "library");
    const bool inspector = paneSwitch(a, "inspector");
    const auto available = a.optionalDouble("width");
    const auto preferred = a.optionalDouble("preferred");
    // The test is for presence and not for value, so a width of 0 counts as given.
    if (!available || !preferred) throw CommandError("--width W and --preferred P are required", 2);
    // The numbers go in as parsed, without clamping, so NaN and negative widths reach resolve()
    // and the output shows how the layout itself deals with them.
    const AppPaneLayout layout = AppPaneLayout::resolve(library, inspector, *available, *preferred);
    const AppPaneContentOcclusion occlusion = layout.contentOcclusion();
    Json overlays = Json::array();
    for (AppPane pane : layout.overlayPanes()) overlays.push_back(pane);
    printJson({{"input",
                {{"width", layoutWidthJson(*available)},
                 {"library", library},
                 {"inspector", inspector},
                 {"preferred", layoutWidthJson(*preferred)}}},
               {"tier", layout.tier},
               {"libraryPlacement", layout.libraryPlacement},
               {"inspectorPlacement", layout.inspectorPlacement},
               {"libraryWidth", layoutWidthJson(layout.libraryWidth)},
               {"inspectorWidth", layoutWidthJson(layout.inspectorWidth)},
               {"centerLayoutWidth", layoutWidthJson(layout.centerLayoutWidth)},
               {"exposedCenterWidth", layoutWidthJson(layout.exposedCenterWidth)},
               {"overlayPanes", overlays},
               {"contentOcclusion", {{"leading", layoutWidthJson(occlusion.leading)}, {"trailing", layoutWidthJson(occlusion.trailing)}}}});
    return 0;
}

std::string portableSequence(const QKeySequence& sequence) {
    return sequence.toString(QKeySequence::PortableText).toStdString();
}

// Works in two passes, first the table entry by entry and then the clashes across scopes. Both go
// into one JSON object before the exit code is chosen.
int shortcutsCommand(Arguments&) {
    using namespace CommandShortcutPolicy;
    Json entries = Json::array();
    for (const Shortcut* entry : all) {
        Json modifiers = Json::array();
        // The words follow the order of kShortcutModifierNames, so two entries with the same
        // modifiers print them alike.
        for (const auto& name : kShortcutModifierNames)
            if (entry->modifiers.contains(name.modifier)) modifiers.push_back(name.word);
        Json live = Json::array();
        for (CommandShortcutScope scope : scopes(*entry)) live.push_back(scope);
        Json sequences = Json::array();
        for (const QKeySequence& sequence : linuxShortcutSequences(*entry)) sequences.push_back(portableSequence(sequence));
        // "sequence" is the single result of linuxShortcutSequence and "sequences" the whole list,
        // so an entry with alternatives shows them only in the latter.
        Json onLinux{{"sequence", portableSequence(linuxShortcutSequence(*entry))},
                   {"sequences", sequences},
                   {"text", linuxShortcutText(*entry).toStdString()},
                   {"overridden", linuxBinding(*entry).overridden}};
        // Rows are matched by the value of the entry and not by its address. An entry without an
        // override row gets no "reason" member at all, which is not the same as an empty one.
        for (const auto& row : linuxOverrides)
            if (*row.entry == *entry) onLinux["reason"] = std::string(row.reason);
        entries.push_back({{"action", std::string(entry->action)},
                           {"keyName", std::string(entry->keyName)},
                           {"modifiers", modifiers},
                           {"alternate", entry->alternate ? Json(std::string(*entry->alternate)) : Json(nullptr)},
                           {"modifierSymbols", entry->modifierSymbols()},
                           {"keyDisplay", entry->keyDisplay()},
                           {"identifier", entry->identifier()},
                           {"glyphForm", entry->glyphForm()},
                           {"scopes", live},
                           {"linux", onLinux}});
    }
    Json clashes = Json::array();
    for (const LinuxShortcutClash& clash : linuxShortcutClashes()) {
        Json actions = Json::array();
        for (const Shortcut* entry : clash.entries) actions.push_back(std::string(entry->action));
        Json row{{"scope", clash.scope}, {"sequence", portableSequence(clash.sequence)}, {"actions", actions}};
        // Here too the member is left out when there is nothing to say, so readers must test for
        // it.
        if (!clash.reason.isEmpty()) row["reason"] = clash.reason.toStdString();
        clashes.push_back(row);
    }
    printJson({{"shortcuts", entries}, {"clashes", clashes}});
    // The code is decided after printing, so a run that fails with 1 still has the clashes in its
    // output.
    return clashes.empty() ? 0 : 1;
}

// Only --count is required. With --count 3 alone, the title falls back to "3 Moments", the images
// to 0 and the delimiter to a comma, so every title can be printed from one number.
int titlesCommand(Arguments& a) {
    const std::int64_t count = a.requiredInt("count");
    const std::int64_t images = a.optionalInt("images").value_or(0);
    const std::string title = a.value("title").value_or(std::to_string(count) + " Moments");
    const std::string delimiter = a.value("delimiter").value_or(",");
    // The keys belong to the output and need not match the function names:
    // showSavedFilesInFinderTitle holds the text of showSavedFilesInFileManagerTitle.
    printJson({{"exportMomentsTitle", exportMomentsTitle(count)},
               {"mergeMomentsTitle", mergeMomentsTitle(count)},
               {"removeMomentsTitle", removeMomentsTitle(count)},
               {"showSavedFilesInFinderTitle", showSavedFilesInFileManagerTitle(count)},
               {"mergeWithImagesTitle", mergeWithImagesTitle(title, images)},
               {"delimiterDisplayName", delimiterDisplayName(delimiter)}});
    return 0;
}

int intentsCommand(Arguments&) {
    printJson(intentCatalogJson());
    return 0;
}

TOVRIN_DEV_COMMAND("shell pane-layout",
                   "The library window's pane layout: --width W --library on|off --inspector on|off --preferred P "
                   "(NaN and negative widths are accepted)",
                   {}, paneLayoutCommand);
TOVRIN_DEV_COMMAND("shell shortcuts",
                   "The keyboard shortcut table in order with its Linux sequences; exit 1 when a scope holds one "
                   "sequence twice or an entry takes a reserved one",
                   {}, shortcutsCommand);
TOVRIN_DEV_COMMAND("shell titles", "The count titles: --count N [--images K] [--title T] [--delimiter D]", {},
                   titlesCommand);
TOVRIN_DEV_COMMAND("shell intents", "The outside actions' parameters", {}, intentsCommand);

// ---- The pane scaffold for ui shot

QWidget* scaffoldSampleHeader() {
    // Made without a parent, so the caller has to place it. The labels below are made the same way
    // and become its children when the row takes them.
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    // The row has no margins of its own, so an inset around the header in the picture comes from
    // the scaffold.
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Inspector"));
    tovrinFont(title, TovrinTypographyRole::paneTitle);
    auto* count = new QLabel(QStringLiteral("3 Moments"));
    tovrinFont(count, TovrinTypographyRole::metadata);
    tovrinForeground(count, TovrinColorRole::secondaryText);
    row->addWidget(title);
    // The stretch takes up the spare width, which keeps the title at the leading edge and the
    // count at the trailing one.
    row->addStretch(1);
    row->addWidget(count);
    return header;
}

QWidget* scaffoldSampleContent() {
    auto* content = new QWidget;
    // Lets the content grow in both directions, so it fills the room the header leaves instead of
    // staying at the height of its three lines.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    for (const char* line : {"Harbour Interview.mov", "Video \u00b7 12:04 \u00b7 1920\u00d71080", "Tags: interview, harbour"}) {
        // The escapes stand for characters outside ASCII, so the text is decoded as UTF-8
        // explicitly, and the literals must be compiled in that encoding.
        auto* label = new QLabel(QString::fromUtf8(line));
        tovrinFont(label, TovrinTypographyRole::body);
        column->addWidget(label);
    }
    // Spare height collects below the lines, which keeps them together at the top.
    column->addStretch(1);
    return content;
}

const ViewGalleryEntry kPaneScaffold("shell.paneScaffold",
                                     "The pane scaffold: a header, the divider and content, on the window's colour",
                                     QSize(320, 240), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                         // No background of its own: the window shows through.
                                         auto host = std::make_unique<TovrinColorSurface>(TovrinColorRole::window);
                                         auto* fill = new QVBoxLayout(host.get());
                                         // Without margins the scaffold reaches the edges of the
                                         // host, so the colour seen around its parts is what shows
                                         // through it and not a border.
                                         fill->setContentsMargins(0, 0, 0, 0);
                                         // The layout makes the scaffold a child of the host, so
                                         // the returned pointer owns the whole tree.
                                         fill->addWidget(new AppPaneScaffold(scaffoldSampleHeader(), scaffoldSampleContent()));
                                         return host;
                                     });

const ViewGalleryEntry kPaneScaffoldBackground(
    "shell.paneScaffold.background", "The pane scaffold standing on the content colour surface", QSize(320, 240),
    [](ViewFixture&) -> std::unique_ptr<QWidget> {
        // Here the scaffold itself is the outermost widget and gets its colour as the third
        // argument, while the entry above leaves that argument out and relies on the host.
        return std::make_unique<AppPaneScaffold>(scaffoldSampleHeader(), scaffoldSampleContent(), TovrinColorRole::content);
    });

}  // namespace
