// The folder catalogue and the transcript views from outside: a folder's
// items in browser order, and the transcript rows and badges drawn offscreen.
#include "command_registry.h"

#include "Tovrin/files/files.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/transcriptviews/transcriptviews.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <memory>
#include <filesystem>
#include <set>
#include <system_error>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// The test is on the optional and not on the number, so a stored 0 prints as 0 and only a missing
// value prints as null.
template <typename T>
Json optionalNumber(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json catalogueTimeJson(const std::optional<FileItem::Time>& time) {
    return time ? Json(json::formatISO8601(*time)) : Json(nullptr);
}

Json revisionJson(const FileRevision& revision) {
    return {{"identifier", optionalNumber(revision.identifier)},
            {"size", optionalNumber(revision.size)},
            {"modifiedDate", catalogueTimeJson(revision.modifiedDate)}};
}

Json providerJson(const std::optional<CloudProviderIdentity>& provider) {
    return provider ? Json(provider->displayName()) : Json(nullptr);
}

// Here a missing provider or reason leaves its key out, while the other encoders in this group
// print null for a missing value.
Json availabilityJson(const FileAvailabilityState& state) {
    Json out = {{"state", fileAvailabilityKindName(state.kind)}, {"displayText", state.displayText()}};
    if (state.provider) out["provider"] = providerJson(state.provider);
    if (state.reason) out["reason"] = state.reason->title();
    return out;
}

// An item without facts gives a plain null. With facts, every key is present and the single
// missing ones are null, while the codec lists are written as they are.
Json factsJson(const std::optional<FileTypeFacts>& facts) {
    if (!facts) return nullptr;
    return {{"broadKind", mediaKindName(facts->broadKind)},
            {"declaredExtension", optionalText(facts->declaredExtension)},
            {"extensionTypeIdentifier", optionalText(facts->extensionTypeIdentifier)},
            {"systemTypeIdentifier", optionalText(facts->systemTypeIdentifier)},
            {"container", facts->detectedContainer ? Json(facts->detectedContainer->displayName) : Json(nullptr)},
            {"videoCodecs", facts->videoCodecs},
            {"audioCodecs", facts->audioCodecs},
            {"revision", facts->revision ? revisionJson(*facts->revision) : Json(nullptr)},
            {"freshness", rawValue(facts->freshness)},
            {"shortFormatLabel", facts->shortFormatLabel()}};
}

// Every key is written for every item, with null for what is not known, so two listings can be
// compared key by key. Without --enrich the values are those the listing itself supplied.
Json catalogueItemJson(const FileItem& item) {
    Json out = Json::object();
    out["id"] = item.id.string();
    out["url"] = item.url.string();
    out["displayName"] = item.displayName;
    out["isDirectory"] = item.isDirectory;
    out["mediaKind"] = mediaKindName(item.mediaKind);
    out["isFilePackage"] = item.isFilePackage;
    out["documentRenderer"] = item.documentRenderer ? Json(documentRendererRaw(*item.documentRenderer)) : Json(nullptr);
    out["fileSize"] = optionalNumber(item.fileSize);
    out["modifiedDate"] = catalogueTimeJson(item.modifiedDate);
    out["fileIdentifier"] = optionalNumber(item.fileIdentifier);
    out["firstObservedAt"] = catalogueTimeJson(item.firstObservedAt);
    out["pixelSize"] = item.pixelSize ? Json{{"width", item.pixelSize->width}, {"height", item.pixelSize->height}}
                                      : Json(nullptr);
    // JSON has no number for infinity or NaN, so a duration that is not finite is printed as null,
    // like a missing one.
    out["durationSeconds"] = item.durationSeconds && std::isfinite(*item.durationSeconds) ? Json(*item.durationSeconds)
                                                                                         : Json(nullptr);
    out["metadataState"] = metadataLoadStateName(item.metadataState);
    out["hasTranscript"] = item.hasTranscript;
    out["hasPartialTranscript"] = item.hasPartialTranscript;
    out["isTranscriptionEnabledDirectory"] = item.isTranscriptionEnabledDirectory;
    out["isVisualSearchEnabledDirectory"] = item.isVisualSearchEnabledDirectory;
    out["tagBadge"] = item.tagBadge ? Json{{"identity", item.tagBadge->identity}, {"rangeCount", item.tagBadge->rangeCount}}
                                    : Json(nullptr);
    out["availability"] = availabilityJson(item.availability);
    out["typeFacts"] = factsJson(item.typeFacts);
    out["detailText"] = item.detailText();
    out["metadataSummary"] = optionalText(item.metadataSummary());
    out["durationText"] = optionalText(item.durationText());
    return out;
}

// An application object for drawing, offscreen when no display is around.
// Held by the command so that it outlives every widget and dies before exit.
std::unique_ptr<QApplication> makeApplication() {
    // The offscreen platform is chosen only when all three variables are unset or empty, so a
    // platform set by the caller wins. This has to happen before the QApplication is constructed,
    // since that is when Qt picks its platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and the argv pointer for its whole life, so these are
    // static and outlast this function.
    static int argc = 1;
    static char name[] = "tovrin-dev";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

// The --output value wins. Otherwise the word after a positional "-o" is taken, so "-o rows.png"
// gives rows.png. The loop stops one short of the end, so a trailing "-o" with nothing after it
// ends in the error, as does an empty list.
std::string outputPath(Arguments& a) {
    if (auto value = a.value("output")) return *value;
    const auto& positional = a.positional();
    for (std::size_t i = 0; i + 1 < positional.size(); ++i)
        if (positional[i] == "-o") return positional[i + 1];
    throw CommandError("missing -o FILE.png");
}

// The widget is sized to its contents, shown, and given one pass of the event loop before it is
// grabbed, so that the layout has settled. Callers read widths after this call for the same
// reason. The format is PNG whatever the file's suffix.
void save(QWidget& widget, const std::string& path) {
    widget.adjustSize();
    widget.show();
    QApplication::processEvents();
    if (!widget.grab().save(QString::fromStdString(path), "PNG")) throw CommandError("cannot write " + path);
}

// Visibility is taken relative to the root, so it tells whether the widget or a parent below the
// root was hidden, not whether the window is on a screen. The text is passed in because the
// widgets keep theirs in different places.
Json widgetJson(const QWidget& widget, const QWidget& root, const QString& text) {
    return {{"text", text.toStdString()},
            {"toolTip", widget.toolTip().toStdString()},
            {"accessibleName", widget.accessibleName().toStdString()},
            {"width", widget.width()},
            {"visible", widget.isVisibleTo(&root)}};
}

// std::stoll stops at the first character that does not fit, so the count of used characters is
// compared with the length: "12" passes and "12abc" does not. Text with no number and numbers out
// of range throw, are caught, and end in the same error below.
std::int64_t integer(const std::string& text, const char* what) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
    throw CommandError(std::string("not an integer for ") + what + ": " + text);
}

int listCommand(Arguments& a) {
    if (a.positional().empty()) throw CommandError("missing DIR");
    // The path is made absolute against the working directory, so the output and the error message
    // name the full folder.
    const std::filesystem::path folder = std::filesystem::absolute(a.positional().front());
    FileCatalogService catalogue;
    Json out = Json::object();
    try {
        std::vector<FileItem> items;
        if (a.has("snapshot")) {
            // get() blocks until the snapshot is ready and rethrows a failure from the service
            // here, inside the try.
            LiveFolderSnapshot live = catalogue.folderSnapshot(folder).get();
            // The revisions are keyed by item id, and an item without one gets no entry. They are
            // collected before the items are moved out of the snapshot below.
            Json revisions = Json::object();
            for (const auto& item : live.items)
                if (auto found = live.revisions.find(item.id); found != live.revisions.end())
                    revisions[item.id.string()] = revisionJson(found->second);
            out["revisions"] = revisions;
            items = std::move(live.items);
        } else {
            items = catalogue.listFolder(folder).get().items;
        }
        if (a.has("enrich")) {
            // All the reads are started before the first is waited for, so the service may overlap
            // them. The futures stand in the same order as the items, so each result goes back to
            // its own place and the browser order is kept.
            std::vector<std::future<FileItem>> pending;
            for (const auto& item : items) pending.push_back(catalogue.enrichMetadata(item));
            for (std::size_t i = 0; i < items.size(); ++i) items[i] = pending[i].get();
        }
        Json list = Json::array();
        for (const auto& item : items) list.push_back(catalogueItemJson(item));
        out["folder"] = folder.string();
        out["items"] = list;
    } catch (const std::system_error& error) {
        // The code is looked up as an errno value, so 2 reads as "No such file or directory (errno
        // 2)". Printing comes after the try, so a failed listing leaves no partial JSON.
        throw CommandError(folder.string() + ": " + std::generic_category().message(error.code().value()) + " (errno " +
                           std::to_string(error.code().value()) + ")");
    }
    printJson(out);
    return 0;
}

// The sidecar, the tags file and the numbers are all read before the application object and the
// widgets are made, so bad input fails before any drawing starts.
int renderTranscriptCommand(Arguments& a) {
    const auto loaded = TranscriptSidecar::loadFile(a.required("sidecar"));
    if (!loaded) throw CommandError(loaded.failure().description());
    const std::string output = outputPath(a);
    std::vector<ViewerTagRange> ranges;
    std::vector<UserTagTranscriptDecoration> decorations;
    if (auto tagsFile = a.value("tags")) {
        const Json tags = readJsonFile(*tagsFile);
        // A range must have start and end, and a decoration must have segmentIndex and snippet;
        // at() throws when one is missing. The tag lists may be left out and are then empty. Both
        // groups may be absent too, so an empty object is accepted.
        try {
            for (const auto& r : tags.value("ranges", Json::array()))
                ranges.push_back({MomentInterval(r.at("start").get<double>(), r.at("end").get<double>()),
                                  r.value("tags", std::vector<std::string>{}), r.value("tagIDs", std::vector<std::string>{})});
            for (const auto& d : tags.value("decorations", Json::array()))
                decorations.push_back({d.at("segmentIndex").get<std::int64_t>(), d.at("snippet").get<std::string>(),
                                       d.value("tags", std::vector<std::string>{})});
        } catch (const std::exception& error) {
            throw CommandError(*tagsFile + ": " + error.what());
        }
    }
    const auto& segments = loaded.value().segments;
    // Without --query the presentation is given an empty query. It works out the highlight terms,
    // decorations, row tags and time template once for all rows.
    const TranscriptPresentation presentation(segments, a.value("query").value_or(""), ranges, decorations);
    // This stays empty without --current. An empty optional equals no number, so the comparison in
    // the loop then marks no row as current.
    std::optional<std::int64_t> current;
    if (auto value = a.value("current")) current = integer(*value, "--current");
    std::set<std::int64_t> selected;
    // The option can be repeated, and the set drops duplicates. A number that matches no segment
    // has no effect.
    for (const auto& value : a.values("selected")) selected.insert(integer(value, "--selected"));

    // Declared ahead of the panel so that it is destroyed after it, as Qt needs the application to
    // outlive its widgets.
    const auto app = makeApplication();
    QWidget panel;
    panel.setObjectName("tovrin-dev.transcript-rows");
    // With the width fixed, adjustSize() in save() has only the height left to settle.
    panel.setFixedWidth(520);
    auto* layout = new QVBoxLayout(&panel);
    layout->setSpacing(2);
    // These pointers do not own the rows. The panel is their parent and deletes them, so they are
    // good until the end of this function.
    std::vector<TranscriptRowView*> rows;
    double timeColumnWidth = 0;
    for (const auto& segment : segments) {
        TranscriptRowContent content;
        content.segment = segment;
        content.isCurrent = current == segment.index;
        content.isSelected = selected.contains(segment.index);
        content.isFloating = a.has("floating");
        content.highlightTerms = presentation.highlightTerms;
        // The maps are keyed by segment index. A segment that is not found keeps the empty
        // decoration or tags of a fresh content.
        if (auto d = presentation.decorations.find(segment.index); d != presentation.decorations.end())
            content.decoration = d->second;
        if (auto t = presentation.rowTags.find(segment.index); t != presentation.rowTags.end()) content.rowTags = t->second;
        content.timeTemplate = presentation.timeTemplate;
        // Each row may report a width and the last report is kept. The value stays 0 if none does,
        // as with a transcript that has no segments.
        content.onTimeColumnWidth = [&timeColumnWidth](double width) { timeColumnWidth = width; };
        rows.push_back(new TranscriptRowView(content, &panel));
        layout->addWidget(rows.back());
    }
    // The rows have to be saved before they are described, because the widths below are those of
    // the finished layout.
    save(panel, output);

    Json list = Json::array();
    for (auto* row : rows) {
        const auto time = row->timeColumn();
        // For the time and the text, "text" is the label's accessible name, while
        // "highlightedText" is the string the label really holds. Whether a row is a match comes
        // from the presentation and not from the row.
        list.push_back({{"segmentIndex", row->content().segment.index},
                        {"isCurrent", row->content().isCurrent},
                        {"isSelected", row->content().isSelected},
                        {"isMatch", presentation.matchIDSet.contains(row->content().segment.index)},
                        {"time", widgetJson(*time, panel, time->accessibleName())},
                        {"text", widgetJson(*row->textLabel(), panel, row->textLabel()->accessibleName())},
                        {"highlightedText", row->textLabel()->text().toStdString()},
                        {"tagLine", widgetJson(*row->tagLine(), panel, row->tagLine()->text())},
                        {"matchedTags", row->content().decoration ? Json(row->content().decoration->tags) : Json::array()},
                        {"selectionMark", widgetJson(*row->selectionMark(), panel, QString())}});
    }
    // Tag ranges that the presentation found to have no transcript are listed separately, since
    // the rows above come from segments alone.
    Json untranscribed = Json::array();
    for (const auto& range : presentation.untranscribedTagRanges)
        untranscribed.push_back({{"start", range.interval.startSeconds()}, {"end", range.interval.endSeconds()},
                                 {"tags", range.tags}});
    printJson({{"output", output},
               {"isSearchActive", presentation.isSearchActive},
               {"highlightTerms", presentation.highlightTerms},
               {"timeTemplate", presentation.timeTemplate},
               {"timeColumnWidth", timeColumnWidth},
               {"untranscribedTagRanges", untranscribed},
               {"rows", list}});
    return 0;
}

int renderBadgesCommand(Arguments& a) {
    // Asked for first, so a missing output name fails before the application object is made.
    const std::string output = outputPath(a);
    const auto app = makeApplication();
    struct Sample {
        const char* name;
        FileItem item;
    };
    // The samples are placeholders built from a path and a few flags, so no file has to exist
    // under /media.
    auto file = [](bool transcript, bool partial) {
        FileItem item = FileItem::placeholder("/media/a.mov", "a.mov", false, MediaKind::video, false, {});
        item.hasTranscript = transcript;
        item.hasPartialTranscript = partial;
        return item;
    };
    auto folder = [](bool transcription, bool visual) {
        FileItem item = FileItem::placeholder("/media/Trips", "Trips", true, MediaKind::folder, false, {});
        item.isTranscriptionEnabledDirectory = transcription;
        item.isVisualSearchEnabledDirectory = visual;
        return item;
    };
    // The four folder samples cover each combination of the two flags, including the one with
    // neither. With two hosts, the seven samples make fourteen badges.
    const Sample samples[] = {{"file without transcript", file(false, false)},
                              {"file with transcript", file(true, false)},
                              {"file with partial transcript", file(true, true)},
                              {"folder with transcription", folder(true, false)},
                              {"folder with visual search", folder(false, true)},
                              {"folder with both", folder(true, true)},
                              {"folder with neither", folder(false, false)}};
    struct Host {
        const char* name;
        double pointSize, cornerRadius, singleWidth;
    };
    // The numbers are the point size, the corner radius and the width of a single badge for each
    // host.
    const Host hosts[] = {{"grid", 11, 6, 24}, {"gallery", 8, 5, 18}};

    QWidget sheet;
    sheet.setObjectName("tovrin-dev.badges");
    sheet.setStyleSheet("background: #808080");
    auto* grid = new QVBoxLayout(&sheet);
    // The tuples point into the two arrays above, so the loops below must go by reference;
    // pointers to loop copies would dangle after each turn.
    std::vector<std::tuple<const Host*, const Sample*, TranscriptBadgeView*>> badges;
    for (const auto& host : hosts) {
        for (const auto& sample : samples) {
            auto* line = new QWidget(&sheet);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(4, 2, 4, 2);
            auto* caption = new QLabel(QString("%1: %2").arg(host.name, sample.name), line);
            caption->setFixedWidth(260);
            row->addWidget(caption);
            auto* badge = new TranscriptBadgeView(host.pointSize, host.cornerRadius, host.singleWidth, line);
            // The height is three quarters of the width with the fraction cut off: 24 gives 18,
            // and 18 gives 13.5 and so 13.
            badge->setFixedHeight(int(host.singleWidth * 0.75));
            badge->configure(sample.item);
            row->addWidget(badge);
            // The stretch takes up the spare width, so the line's extra room does not go to the
            // badge.
            row->addStretch(1);
            grid->addWidget(line);
            badges.emplace_back(&host, &sample, badge);
        }
    }
    // As with the transcript rows, the widths are read only after the sheet has been laid out and
    // saved.
    save(sheet, output);
    Json list = Json::array();
    for (const auto& [host, sample, badge] : badges) {
        // A badge without an image stays in the list, with an empty text and hasImage false, so
        // the samples that show nothing can be checked too.
        Json entry = widgetJson(*badge, sheet, badge->image() ? badge->image()->accessibilityDescription : QString());
        entry["host"] = host->name;
        entry["item"] = sample->name;
        entry["widthConstant"] = badge->widthConstant();
        entry["hasImage"] = badge->image().has_value();
        list.push_back(entry);
    }
    printJson({{"output", output}, {"badges", list}});
    return 0;
}

}  // namespace

// The list is wrapped in parentheses because the preprocessor splits macro arguments at commas
// inside braces. The names in it are the options the command tests with has().
TOVRIN_DEV_COMMAND("list", "Items of DIR in browser order [--snapshot] [--enrich]",
                   (std::vector<std::string>{"snapshot", "enrich"}), listCommand);
// Only "floating" is listed, as the other options are read with a value. It has no comma, so it
// needs no parentheses.
TOVRIN_DEV_COMMAND("render transcript",
                   "Draw transcript rows: --sidecar F [--query Q] [--tags FILE.json] [--current N] [--selected N]... "
                   "[--floating] -o rows.png",
                   {"floating"}, renderTranscriptCommand);
// The "-o" here is not a named option to the command; outputPath() finds it among the positional
// arguments.
TOVRIN_DEV_COMMAND("render badges", "Draw the transcript and folder badges at both host sizes: -o badges.png", {},
                   renderBadgesCommand);
