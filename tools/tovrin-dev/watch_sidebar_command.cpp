// The sidebar's Moment Watches section: its rows, menus and drag orders as
// JSON, and its pictures for ui shot.
//
//   watch sidebar --state FILE.json [--selected UUID] [--move "0,2:3"]
//
// FILE holds {"orderedIDs": [UUID...], "states": [live state...] (keyed by
// their definition's id, moment_match_json.h), "unsupportedRecords":
// [{"storageID", "name"}...]}. Prints each shown row in order (kind,
// identifier, title, countText, statusText, showsProgress,
// accessibilityLabel, selected, menu) and the header's menu; --move
// "SOURCES:DESTINATION" (offsets of orderedIDs) adds the array onReorder
// would receive. A fixture that does not decode prints {"kind",
// "codingPath", "description"} and exits 1.
#include "moment_match_json.h"

#include "command_registry.h"
#include "core_application.h"
#include "fixed_look_application.h"

#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_sidebar_section.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"

#include <QStringList>

namespace tovrin::dev {
namespace watch_sidebar_command {

// Holds the flag a section is built over. In sidebar() it is a local declared before the section,
// so it is destroyed after it. It starts out true, so the command works on an expanded section
// unless a caller sets it otherwise.
struct Flags final : ObservableObject {
    Property<bool> expanded{*this, 1, true};
};

// Builds the section's inputs from the fixture. orderedIDs is decoded unconditionally, while
// states and unsupportedRecords stay empty when their key is absent. No cross-check is made
// between the lists: a state whose id is not in orderedIDs is kept as it is. Errors are left to
// sidebar(), which prints them.
MomentWatchSidebarSection::Inputs decodeInputs(const Json& value) {
    using json::DecodingError;
    if (!value.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, {}, "expected an object");
    MomentWatchSidebarSection::Inputs inputs;
    inputs.orderedIDs = json::decodeMember(value, "orderedIDs", [](const Json& list) {
        return decodeJsonArray(list, [](const Json& text) {
            // The type test comes first because get<std::string>() throws the JSON library's own
            // error on a non-string. This way a number and a malformed string such as "abc" both
            // end in the one DecodingError below.
            const auto id = text.is_string() ? Uuid::parse(text.get<std::string>()) : std::nullopt;
            if (!id) throw DecodingError(DecodingError::Kind::dataCorrupted, {}, "expected a UUID");
            return *id;
        });
    });
    if (value.contains("states")) {
        const auto states = json::decodeMember(value, "states", [](const Json& list) {
            return decodeJsonArray(list, decodeMomentWatchLiveStateFixture);
        });
        // Keyed by the id inside the definition, not by position in the list. When two states
        // share an id, the later one replaces the earlier.
        for (const auto& state : states) inputs.states.insert_or_assign(state.definition.id(), state);
    }
    if (value.contains("unsupportedRecords"))
        inputs.unsupportedRecords = json::decodeMember(value, "unsupportedRecords", [](const Json& list) {
            return decodeJsonArray(list, [](const Json& record) {
                UnsupportedMomentWatchDefinition out;
                // storageID must be present but is taken as plain text, not parsed as a UUID, so a
                // record with an id of another form can be tried. A missing name becomes "", the
                // unnamed record of the pictures.
                out.storageID = json::requireString(record, "storageID");
                out.name = json::optionalString(record, "name").value_or("");
                return out;
            });
        });
    return inputs;
}

Json menuJson(const std::vector<MomentWatchSidebarMenuItem>& items) {
    Json out = Json::array();
    for (const auto& item : items) {
        // An empty title is how a menu item says it is a divider; its other fields are then not
        // printed.
        if (item.title.isEmpty())
            out.push_back(Json{{"divider", true}});
        else
            out.push_back(Json{{"title", item.title.toStdString()}, {"enabled", item.enabled},
                               {"destructive", item.destructive}});
    }
    return out;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a kind is added. The return after it covers values outside the enum.
const char* kindName(MomentWatchSidebarEntry::Kind kind) {
    switch (kind) {
    case MomentWatchSidebarEntry::Kind::watch: return "watch";
    case MomentWatchSidebarEntry::Kind::unsupported: return "unsupported";
    case MomentWatchSidebarEntry::Kind::add: return "add";
    }
    return "";
}

// "0,2:3": source offsets and the destination.
std::pair<std::vector<int>, int> parseMove(const std::string& text, std::size_t count) {
    // "0,2:3" splits into "0,2" and "3". "1:2:3" gives three parts and is refused below; "0:"
    // gives two and passes that check, but its empty destination then fails as a number.
    const QStringList halves = QString::fromStdString(text).split(QLatin1Char(':'));
    const auto offset = [&](const QString& part, bool destination) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        // A source must name an existing element, while the destination may also be the position
        // after the last. With 4 ids, sources run from 0 to 3 and the destination from 0 to 4;
        // with none, every source is refused. An empty part, as in "0,,2", fails in toInt.
        if (!ok || value < 0 || std::size_t(value) > count || (!destination && std::size_t(value) == count))
            throw CommandError("--move takes offsets of orderedIDs as SOURCES:DESTINATION, not \"" + text + "\"");
        return value;
    };
    if (halves.size() != 2 || halves[0].isEmpty()) throw CommandError("--move takes SOURCES:DESTINATION, e.g. 0,2:3");
    std::vector<int> sources;
    // Sources keep the order and the repeats they were typed with: "2,0:3" yields {2, 0}.
    for (const QString& part : halves[0].split(QLatin1Char(','))) sources.push_back(offset(part, false));
    return {sources, offset(halves[1], true)};
}

// Reads the fixture, then checks the options, and only then creates the application and the
// section. A fixture that fails to decode is reported as JSON with exit code 1, whereas a bad
// option is thrown as a CommandError.
int sidebar(Arguments& a) {
    const Json value = readJsonFile(a.required("state"));
    MomentWatchSidebarSection::Inputs inputs;
    try {
        inputs = decodeInputs(value);
    } catch (const json::DecodingError& error) {
        printJson(Json{{"kind", json::decodingErrorKindName(error.kind())},
                       {"codingPath", json::encodeCodingPath(error.codingPath())},
                       {"description", error.what()}});
        return 1;
    } catch (const std::exception& error) {
        // Other exceptions carry no kind or path, so fixed values stand in for them and the output
        // keeps the same three keys as above.
        printJson(Json{{"kind", "dataCorrupted"}, {"codingPath", ""}, {"description", error.what()}});
        return 1;
    }
    if (const auto selected = a.value("selected")) {
        // Only the form of the UUID is checked here; it need not occur in orderedIDs.
        inputs.selectedID = Uuid::parse(*selected);
        if (!inputs.selectedID) throw CommandError("--selected takes a UUID, not \"" + *selected + "\"");
    }
    std::optional<std::pair<std::vector<int>, int>> move;
    // Parsed after the fixture because the valid offsets depend on how many ids it holds.
    if (const auto text = a.value("move")) move = parseMove(*text, inputs.orderedIDs.size());

    // Has to precede the application, since Qt settles on its platform plugin when the application
    // object is constructed. The application is declared before the section so that the widget is
    // destroyed first.
    preferOffscreenWithoutDisplay();
    auto app = makeFixedLookApplication();
    Flags flags;
    MomentWatchSidebarSection section(flags.expanded, {});
    // The rows below come from the static entries(inputs), but the menus are asked of this
    // section, so it must be given the same inputs first. They are not moved, because entries()
    // and reordered() still read them.
    section.update(inputs);

    Json rows = Json::array();
    for (const MomentWatchSidebarEntry& entry : MomentWatchSidebarSection::entries(inputs)) {
        Json row{{"kind", kindName(entry.kind)},
                 {"identifier", entry.identifier.toStdString()},
                 {"title", entry.title.toStdString()},
                 {"countText", entry.countText.toStdString()},
                 {"statusText", entry.statusText ? Json(entry.statusText->toStdString()) : Json(nullptr)},
                 {"showsProgress", entry.showsProgress},
                 {"accessibilityLabel", entry.accessibilityLabel.toStdString()},
                 {"selected", entry.isSelected}};
        // The optional id is dereferenced for watch rows only. Unsupported rows are identified by
        // storageID, and the remaining kind gets an empty menu, so every row has the "menu" key.
        if (entry.kind == MomentWatchSidebarEntry::Kind::watch) {
            row["id"] = entry.id->lowercase();
            row["menu"] = menuJson(section.rowMenuItems(*entry.id));
        } else if (entry.kind == MomentWatchSidebarEntry::Kind::unsupported) {
            row["storageID"] = entry.storageID;
            row["menu"] = menuJson(section.unsupportedRowMenuItems(entry.storageID));
        } else {
            row["menu"] = Json::array();
        }
        rows.push_back(std::move(row));
    }
    Json out{{"rows", std::move(rows)}, {"headerMenu", menuJson(section.headerMenuItems())}};
    // Without --move the "onReorder" key is left out altogether rather than printed as null. The
    // order is computed from the inputs; the section itself is not changed.
    if (move) {
        Json order = Json::array();
        for (const Uuid& id : MomentWatchSidebarSection::reordered(inputs.orderedIDs, move->first, move->second))
            order.push_back(id.lowercase());
        out["onReorder"] = std::move(order);
    }
    printJson(out);
    return 0;
}

// The pictures' section, kept alive with its flag by the fixture.
std::unique_ptr<QWidget> shotSection(ViewFixture& fixture, bool expanded,
                                     std::function<void(MomentWatchSidebarSection::Inputs&)> adjust = {}) {
    // Made by the fixture and not as a local, because the section returned from here still depends
    // on the flag after this function ends.
    auto& flags = fixture.make<Flags>();
    flags.expanded.set(expanded);
    MomentWatchSidebarSection::Inputs inputs;
    const auto add = [&](const std::string& name, MomentWatchFreshness freshness, MomentWatchCoverage coverage,
                         std::optional<std::int64_t> count) {
        MomentWatchLiveState state(test::watchDefinition(name));
        state.freshness = std::move(freshness);
        state.coverage = coverage;
        // A count of 12 gives the summary {24, 12, 1}. Zero is still a count, so "Harbour" gets
        // {0, 0, 1}, while nullopt leaves the summary as constructed, which is the case "New this
        // week" shows.
        if (count) state.summary = MomentWatchExactSummary{*count * 2, *count, 1};
        // The id is copied into the order before the next line moves the state away.
        inputs.orderedIDs.push_back(state.definition.id());
        inputs.states.emplace(state.definition.id(), std::move(state));
    };
    add("Interviews", MomentWatchFreshness::current(), MomentWatchCoverage::available(), 12);
    add("Budget talks", MomentWatchFreshness::stale(), MomentWatchCoverage::available(), 1);
    add("Harbour", MomentWatchFreshness::refreshing(), MomentWatchCoverage::available(), 0);
    add("Launch reviews", MomentWatchFreshness::rebuilding(), MomentWatchCoverage::available(), 3);
    add("Q3 all hands", MomentWatchFreshness::error("The index could not be read."), MomentWatchCoverage::available(), 7);
    add("Field notes", MomentWatchFreshness::current(), MomentWatchCoverage::partial(1, 2), 4);
    add("Archive", MomentWatchFreshness::current(), MomentWatchCoverage::unavailable(), 2);
    add("New this week", MomentWatchFreshness::current(), MomentWatchCoverage::available(), std::nullopt);
    // Needs the add calls above: front() of an empty vector is undefined. It selects "Interviews".
    inputs.selectedID = inputs.orderedIDs.front();
    UnsupportedMomentWatchDefinition newer, unnamed;
    newer.storageID = "7A1C";
    newer.name = "From a newer Tovrin";
    unnamed.storageID = "9B2D";
    inputs.unsupportedRecords = {newer, unnamed};
    // Runs last so that it can override anything set above. The test matters because the default
    // is an empty std::function, and calling one throws.
    if (adjust) adjust(inputs);
    auto section = std::make_unique<MomentWatchSidebarSection>(flags.expanded, MomentWatchSidebarActions{});
    section->update(std::move(inputs));
    return section;
}

const ViewGalleryEntry kSection("library.section.moment-watches",
                                "Moment Watches: a watch in every freshness, partial, unavailable, without a count, "
                                "the first selected, two unsupported records (one unnamed) and the add row",
                                QSize(260, 520), [](ViewFixture& f) { return shotSection(f, true); });
// Uses the same records as the picture above; only the flag and the height differ.
const ViewGalleryEntry kCollapsed("library.section.moment-watches.collapsed",
                                  "Moment Watches collapsed: the header only", QSize(260, 40),
                                  [](ViewFixture& f) { return shotSection(f, false); });
const ViewGalleryEntry kRow("moment-watch.row", "One stale watch row with a long name at a narrow width",
                            QSize(170, 40), [](ViewFixture&) {
                                MomentWatchLiveState state(test::watchDefinition("Budget talks from every quarter"));
                                state.freshness = MomentWatchFreshness::stale();
                                // The middle number is the count, as in shotSection, so this row
                                // stands for 23.
                                state.summary = MomentWatchExactSummary{40, 23, 4};
                                MomentWatchSidebarSection::Inputs in;
                                in.orderedIDs = {state.definition.id()};
                                in.states.emplace(state.definition.id(), state);
                                auto row = std::make_unique<MomentWatchSidebarRow>();
                                // Takes its entry from entries(), so the row is presented with the
                                // texts derived for the sidebar and not with ones written by hand.
                                row->present(MomentWatchSidebarSection::entries(in).front());
                                return row;
                            });

}  // namespace watch_sidebar_command

TOVRIN_DEV_COMMAND("watch sidebar",
                   "The sidebar's Moment Watches section as JSON: --state FILE [--selected UUID] [--move \"0,2:3\"]",
                   {}, watch_sidebar_command::sidebar);

}  // namespace tovrin::dev
