/*
 * Turns the in-memory composition, schedule, editor and selection values into JSON and reads
 * several of them back. The public encoders assemble their objects from the small helpers in the
 * unnamed namespaces, and the decoders mirror them key by key, so a key renamed on one side has to
 * be renamed on the other. Nothing is cached between calls. A decoder fills a local value and
 * returns it at the end, so when a DecodingError is thrown part way the caller gets no half-filled
 * result. Decoding judges the form of the text and leaves it to other code whether the values make
 * sense together.
 */
#include "Tovrin/composition/composition_test_form.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace tovrin {

namespace {

using json::DecodingError;
using Composition = MediaComposition;

// The table size N is deduced from the names argument, so one helper serves enumerations with
// different numbers of cases.
template <typename E, std::size_t N>
E enumAt(const Json& object, const char* key, const json::EnumNames<E, N>& names) {
    return json::decodeEnum(json::require(object, key), names);
}

// A missing key and an explicit null both mean "no value". A value that is present still goes
// through decodeEnum, so a misspelt case name is not taken for an absent one.
template <typename E, std::size_t N>
std::optional<E> optionalEnumAt(const Json& object, const char* key, const json::EnumNames<E, N>& names) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return json::decodeEnum(*it, names);
}

// Media kinds are looked up with mediaKindFromName instead of an EnumNames table, matching
// sourceJson, which writes them with mediaKindName.
MediaKind mediaKindAt(const Json& object, const char* key) {
    if (auto kind = mediaKindFromName(json::requireString(object, key))) return *kind;
    throw DecodingError(std::string("\"") + key + "\" is not a media kind");
}

Uuid uuidAt(const Json& object, const char* key) {
    const auto text = json::requireString(object, key);
    if (auto id = Uuid::parse(text)) return *id;
    throw DecodingError(std::string("\"") + key + "\" is not a UUID");
}

// Keeps absence apart from non-finite values: a missing key or null gives nullopt, while the text
// "NaN" gives an optional that holds a NaN. Callers that need a finite number must test for it
// themselves.
std::optional<double> optionalTestNumber(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return testNumberFrom(*it, key);
}

// Leaves the key out instead of writing null. optionalTestNumber accepts both, so the value
// survives a round trip either way.
void setOptionalNumber(Json& object, const char* key, const std::optional<double>& value) {
    if (value) object[key] = testNumber(*value);
}

// The result refers into the object passed in, so that object must outlive its use. Callers here
// loop over it directly, which holds because the object is their own parameter.
const Json& arrayAt(const Json& object, const char* key) {
    const Json& value = json::require(object, key);
    if (!value.is_array()) throw DecodingError(std::string("\"") + key + "\" is not an array");
    return value;
}

// Keeps the order and the repeats of the array, which matters for source URL lists that are
// compared element by element. One element of another type rejects the whole array.
std::vector<std::string> stringsAt(const Json& object, const char* key) {
    std::vector<std::string> result;
    for (const auto& item : arrayAt(object, key)) {
        if (!item.is_string()) throw DecodingError(std::string("\"") + key + "\" holds a value that is not a string");
        result.push_back(item.get<std::string>());
    }
    return result;
}

// The two keys are the ones rangeFrom reads. The object is flat so that callers can either nest it
// under a key or merge it into a larger object with update().
Json rangeJson(const ClipRange& range) {
    return {{"start", testNumber(range.start)}, {"end", testNumber(range.end)}};
}

// The bounds are not compared, so {"start": 5, "end": 2} or an end of "Infinity" is passed on as
// written. That lets a test build a range that later validation has to refuse.
ClipRange rangeFrom(const Json& object) {
    return {testNumberFrom(json::require(object, "start"), "start"), testNumberFrom(json::require(object, "end"), "end")};
}

// A brace list made up of pairs that begin with a string becomes a JSON object, which is how the
// nested displaySize takes shape. Without capabilities the key is left out, so "not known" differs
// from "has neither video nor audio".
Json sourceJson(const Composition::Source& source) {
    Json j = {{"id", source.id.string()}, {"url", source.url}, {"kind", mediaKindName(source.kind)}};
    if (source.capabilities)
        j["capabilities"] = {{"hasVideo", source.capabilities->hasVideo},
                             {"hasAudio", source.capabilities->hasAudio},
                             {"displaySize",
                              {{"width", testNumber(source.capabilities->displaySize.width)},
                               {"height", testNumber(source.capabilities->displaySize.height)}}}};
    return j;
}

// Capabilities start out empty and are set if the key holds something other than null. Once
// present they must be complete: both flags and both dimensions are required, since a partial
// summary has no way to be represented.
Composition::Source sourceFrom(const Json& j) {
    Composition::Source source{uuidAt(j, "id"), json::requireString(j, "url"), mediaKindAt(j, "kind"), {}};
    const auto it = j.find("capabilities");
    if (it != j.end() && !it->is_null()) {
        const Json& size = json::require(*it, "displaySize");
        source.capabilities = MergeSourceSummary{
            json::requireBool(*it, "hasVideo"), json::requireBool(*it, "hasAudio"),
            {testNumberFrom(json::require(size, "width"), "width"), testNumberFrom(json::require(size, "height"), "height")}};
    }
    return source;
}

Json occurrenceJson(const Composition::Occurrence& o) {
    Json content = {{"kind", json::enumRaw(o.content.kind, kCompositionContentKindNames)}};
    // Merges "start" and "end" into the content object beside "kind". A still has no time range,
    // so its content stays {"kind": "still"}.
    if (const auto range = o.content.timeRange()) content.update(rangeJson(*range));
    Json j = {{"id", o.id.string()},
              {"sourceID", o.sourceID.string()},
              {"openingOrdinal", o.openingOrdinal},
              {"copyOrdinal", o.copyOrdinal},
              {"content", content},
              {"role", json::enumRaw(o.role, kCompositionRoleNames)}};
    setOptionalNumber(j, "displayDuration", o.displayDuration);
    return j;
}

Composition::Occurrence occurrenceFrom(const Json& j) {
    Composition::Occurrence o;
    o.id = uuidAt(j, "id");
    o.sourceID = uuidAt(j, "sourceID");
    o.openingOrdinal = json::requireInt64(j, "openingOrdinal");
    o.copyOrdinal = json::requireInt64(j, "copyOrdinal");
    const Json& content = json::require(j, "content");
    // An unknown name has already thrown inside enumAt, so the three cases cover whatever arrives
    // here. Interval and whole file both need a range and differ in kind alone; for a still, a
    // "start" or "end" in the text is not read.
    switch (enumAt(content, "kind", kCompositionContentKindNames)) {
    case Composition::Content::Kind::interval:
        o.content = Composition::Content::interval(rangeFrom(content));
        break;
    case Composition::Content::Kind::wholeFile:
        o.content = Composition::Content::wholeFile(rangeFrom(content));
        break;
    case Composition::Content::Kind::still:
        o.content = Composition::Content::still();
        break;
    }
    // Role and content are read independently, so their combination is not checked here.
    o.role = enumAt(j, "role", kCompositionRoleNames);
    o.displayDuration = optionalTestNumber(j, "displayDuration");
    return o;
}

Json destinationJson(const CompositionDestination& d) {
    Json rule = {{"mode", json::enumRaw(d.rule.mode, kOutputRuleModeNames)}};
    json::setOptional(rule, "folderPath", d.rule.folderPath);
    return {{"rule", rule},
            {"fallbackDirectory", d.fallbackDirectory},
            {"isMultipleSources", d.isMultipleSources},
            {"sourceURLs", d.sourceURLs},
            {"output", json::enumRaw(d.output, kCompositionOutputNames)},
            {"forceAsk", d.forceAsk}};
}

CompositionDestination destinationFrom(const Json& j) {
    const Json& rule = json::require(j, "rule");
    // The values are positional, so their order must follow what CompositionDestination expects.
    // The inner braces build the rule, whose folder path may be absent while its mode may not.
    return {{enumAt(rule, "mode", kOutputRuleModeNames), json::optionalString(rule, "folderPath")},
            json::requireString(j, "fallbackDirectory"),
            json::requireBool(j, "isMultipleSources"),
            stringsAt(j, "sourceURLs"),
            enumAt(j, "output", kCompositionOutputNames),
            json::requireBool(j, "forceAsk")};
}

// Starting from Json::array() makes an empty vector encode as []. A default Json is null, which
// arrayAt would reject when the text is read back.
template <typename T, typename F>
Json arrayJson(const std::vector<T>& items, F encode) {
    Json array = Json::array();
    for (const auto& item : items) array.push_back(encode(item));
    return array;
}

// A placement without a source range has no "sourceRange" key, whereas offset and duration are
// written for every placement.
Json placementJson(const Composition::Placement& p) {
    Json j = {{"occurrenceID", p.occurrenceID.string()},
              {"sourceID", p.sourceID.string()},
              {"offset", testNumber(p.offset)},
              {"duration", testNumber(p.duration)}};
    if (p.sourceRange) j["sourceRange"] = rangeJson(*p.sourceRange);
    return j;
}

Json spanJson(const PicturedImageSpan& span) {
    return {{"imageURL", span.imageURL}, {"start", testNumber(span.start)}, {"end", testNumber(span.end)}};
}

}  // namespace

// JSON has no notation for infinities or NaN, and dumping such a double would turn it into null
// and lose which one it was. The three texts keep them apart, for example negative infinity
// becomes "-Infinity". Finite values stay plain numbers.
Json testNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return value;
}

// Integers are accepted as well, so 5 reads as 5.0. The three texts must match exactly: "5", "inf"
// and "infinity" fall through to the throw, as do null and booleans. The key is used in the error
// message and not for a lookup.
double testNumberFrom(const Json& value, const char* key) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity") return std::numeric_limits<double>::infinity();
        if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
    }
    throw DecodingError(std::string("\"") + key + "\" is not a number");
}

// Both occurrence lists are written because they can differ once the current one has been
// reordered or edited; writing one of them would lose the opening order or the present one.
Json compositionTestJson(const MediaComposition& c) {
    Json options = {{"mode", json::enumRaw(c.options.mode, kClipExportModeNames)},
                    {"paddingSeconds", testNumber(c.options.paddingSeconds)},
                    {"writesSidecar", c.options.writesSidecar},
                    {"stripsIdentifyingMetadata", c.options.stripsIdentifyingMetadata}};
    // Begins as an empty object so that a composition without counters writes {} and not null,
    // which the decoder refuses.
    Json counters = Json::object();
    // Object keys have to be strings, so the ordinal is spelled in decimal: a count of 2 for
    // ordinal 3 becomes "3": 2.
    for (const auto& [ordinal, count] : c.copyCounters) counters[std::to_string(ordinal)] = count;
    Json j = {{"sources", arrayJson(c.sources, sourceJson)},
              {"openingOccurrences", arrayJson(c.openingOccurrences, occurrenceJson)},
              {"occurrences", arrayJson(c.occurrences, occurrenceJson)},
              {"output", json::enumRaw(c.output, kCompositionOutputNames)},
              {"behavior", json::enumRaw(c.behavior, kCompositionBehaviorNames)},
              {"outputMedia", json::enumRaw(c.outputMedia, kCompositionOutputMediaNames)},
              {"canvas", json::enumRaw(c.canvas, kCompositionCanvasNames)},
              {"options", options},
              {"forceAsk", c.forceAsk},
              {"transcriptPolicy", json::enumRaw(c.transcriptPolicy, kCompositionTranscriptPolicyNames)},
              {"chapterPolicy", json::enumRaw(c.chapterPolicy, kCompositionChapterPolicyNames)},
              {"usesCustomOrder", c.usesCustomOrder},
              {"sortReversed", c.sortReversed},
              {"copyCounters", counters}};
    json::setOptional(j, "query", c.query);
    json::setOptional(j, "outputBaseName", c.outputBaseName);
    if (c.destination) j["destination"] = destinationJson(*c.destination);
    if (c.sortKey) j["sortKey"] = json::enumRaw(*c.sortKey, kCompositionSortKeyNames);
    return j;
}

// Ids are taken from the text and not drawn anew, which keeps each occurrence pointing at the
// source it named. Whether a sourceID matches one of the sources is not checked here;
// MediaComposition::source answers null for one that does not.
MediaComposition compositionFromTestJson(const Json& j) {
    if (!j.is_object()) throw DecodingError("a composition is a JSON object");
    MediaComposition c;
    for (const auto& s : arrayAt(j, "sources")) c.sources.push_back(sourceFrom(s));
    for (const auto& o : arrayAt(j, "openingOccurrences")) c.openingOccurrences.push_back(occurrenceFrom(o));
    for (const auto& o : arrayAt(j, "occurrences")) c.occurrences.push_back(occurrenceFrom(o));
    c.output = enumAt(j, "output", kCompositionOutputNames);
    c.behavior = enumAt(j, "behavior", kCompositionBehaviorNames);
    c.outputMedia = enumAt(j, "outputMedia", kCompositionOutputMediaNames);
    c.canvas = enumAt(j, "canvas", kCompositionCanvasNames);
    c.options = clipExportOptionsFromTestJson(json::require(j, "options"));
    c.forceAsk = json::requireBool(j, "forceAsk");
    c.query = json::optionalString(j, "query");
    c.transcriptPolicy = enumAt(j, "transcriptPolicy", kCompositionTranscriptPolicyNames);
    c.chapterPolicy = enumAt(j, "chapterPolicy", kCompositionChapterPolicyNames);
    c.outputBaseName = json::optionalString(j, "outputBaseName");
    // The null test comes first because destinationFrom requires an object with its keys, while a
    // null destination just means that none is kept.
    if (const auto it = j.find("destination"); it != j.end() && !it->is_null()) c.destination = destinationFrom(*it);
    c.usesCustomOrder = json::requireBool(j, "usesCustomOrder");
    c.sortKey = optionalEnumAt(j, "sortKey", kCompositionSortKeyNames);
    c.sortReversed = json::requireBool(j, "sortReversed");
    const Json& counters = json::require(j, "copyCounters");
    if (!counters.is_object()) throw DecodingError("\"copyCounters\" is not an object");
    for (const auto& [key, count] : counters.items()) {
        std::int64_t ordinal = 0;
        // The whole key must be consumed, hence the comparison of end. "12" gives 12, while "12x"
        // stops at the x and is refused; an empty key, a leading plus sign or a number beyond 64
        // bits is refused through the error code. Keys such as "3" and "03" name the same ordinal,
        // and the one met last stays.
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), ordinal);
        if (error != std::errc() || end != key.data() + key.size())
            throw DecodingError("\"copyCounters\" has a key that is not an integer");
        // The test looks at the JSON type, so 2 passes and 2.0 does not.
        if (!count.is_number_integer()) throw DecodingError("\"copyCounters\" has a count that is not an integer");
        c.copyCounters[ordinal] = count.get<std::int64_t>();
    }
    return c;
}

// "spans" comes from calling spans(), while "authoredSpans" is the stored field and is left out
// when unset. Having both lets a test tell spans that were given from those the schedule reports.
Json picturedScheduleTestJson(const PicturedMergeSchedule& p) {
    Json j = {{"images", p.images},
              {"frameStarts", p.frameStarts},
              {"frameCount", p.frameCount},
              {"frameEnds", p.frameEnds},
              {"durationSeconds", testNumber(p.durationSeconds)},
              {"spans", arrayJson(p.spans(), spanJson)}};
    if (p.authoredSpans) j["authoredSpans"] = arrayJson(*p.authoredSpans, spanJson);
    return j;
}

Json scheduleTestJson(const MediaComposition::Schedule& s) {
    const auto& policy = s.mediaPolicy;
    Json j = {{"strategy", json::enumRaw(s.strategy, kCompositionStrategyNames)},
              {"mediaPolicy",
               {{"output", json::enumRaw(policy.output, kCompositionOutputMediaNames)},
                {"pictured", policy.pictured},
                {"requiresRenderedOutput", policy.requiresRenderedOutput},
                {"fixesOutputTracks", policy.fixesOutputTracks},
                {"canvas", json::enumRaw(policy.canvas, kCompositionCanvasNames)}}},
              {"mode", json::enumRaw(s.mode, kClipExportModeNames)},
              {"transcriptPolicy", json::enumRaw(s.transcriptPolicy, kCompositionTranscriptPolicyNames)},
              {"chapterPolicy", json::enumRaw(s.chapterPolicy, kCompositionChapterPolicyNames)},
              {"requiresSidecarWrite", s.requiresSidecarWrite},
              {"placements", arrayJson(s.placements, placementJson)},
              {"imagePlacements", arrayJson(s.imagePlacements, placementJson)},
              {"duration", testNumber(s.duration)}};
    if (s.container) j["container"] = json::enumRaw(*s.container, kCompositionContainerNames);
    if (s.picturedSchedule) j["picturedSchedule"] = picturedScheduleTestJson(*s.picturedSchedule);
    // framePlacements() is called once and its optional kept, so the test and the encoding see the
    // same answer. Here an empty result is written as an explicit null, unlike container and
    // picturedSchedule, because having no frame placements is an outcome that a test may want to
    // check.
    if (const auto frames = s.framePlacements())
        j["framePlacements"] = arrayJson(*frames, [](const MediaComposition::FramePlacement& f) {
            return Json{{"firstFrame", f.firstFrame},
                        {"frameCount", f.frameCount},
                        {"firstSample", f.firstSample},
                        {"sampleCount", f.sampleCount}};
        });
    else
        j["framePlacements"] = nullptr;
    return j;
}

// Gives other files access to the encoder in the unnamed namespace, so a single occurrence has the
// same shape as inside a composition.
Json occurrenceTestJson(const MediaComposition::Occurrence& occurrence) {
    return occurrenceJson(occurrence);
}

namespace {

using Command = MediaComposition::Command;

// Collects into a set, so the order in the text is lost and a repeated id counts once: ["A", "A",
// "B"], with letters standing for UUIDs, would give two entries.
std::set<Uuid> idsAt(const Json& object, const char* key) {
    std::set<Uuid> ids;
    for (const auto& text : stringsAt(object, key)) {
        const auto id = Uuid::parse(text);
        if (!id) throw DecodingError(std::string("\"") + key + "\" holds a value that is not a UUID");
        ids.insert(*id);
    }
    return ids;
}

// The bounds are tested in 64 bits before narrowing, since the cast alone would silently change
// the value: 3000000000 fits an int64 but not a 32-bit int, so it throws there. A number written
// as 2.0 is not an integer here.
int indexFrom(const Json& value, const char* key) {
    if (!value.is_number_integer()) throw DecodingError(std::string("\"") + key + "\" is not an integer");
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        throw DecodingError(std::string("\"") + key + "\" is out of range");
    return static_cast<int>(number);
}

// Hands the payload back so that the check can sit inside the first argument that reads from it.
// The error names the command, not merely the key.
const Json& payloadObject(const Json& payload, const std::string& name) {
    if (!payload.is_object()) throw DecodingError("the payload of \"" + name + "\" is not an object");
    return payload;
}

// The sort key is the one required entry. Without "reversed" the sort runs forward, and absent or
// null metadata leaves the member as Sort initialises it.
Command::Sort sortFrom(const Json& p) {
    Command::Sort sort;
    sort.key = enumAt(p, "key", kCompositionSortKeyNames);
    sort.reversed = json::optionalBool(p, "reversed").value_or(false);
    if (const auto it = p.find("metadata"); it != p.end() && !it->is_null()) sort.metadata = sortMetadataFromTestJson(*it);
    return sort;
}

}  // namespace

std::map<Uuid, MediaComposition::SortMetadata> sortMetadataFromTestJson(const Json& value) {
    if (!value.is_object()) throw DecodingError("sort metadata is an object keyed by source id");
    std::map<Uuid, MediaComposition::SortMetadata> metadata;
    // Shifts a date from seconds since 1970 to the 2001-based count that fromSecondsSince2001
    // takes: an input equal to kUnixToReferenceSeconds becomes 0, the start of 2001. A missing
    // date stays empty and does not become zero, which would be a real date.
    const auto date = [](const Json& entry, const char* key) -> std::optional<SystemTime> {
        const auto seconds = optionalTestNumber(entry, key);
        if (!seconds) return std::nullopt;
        // optionalTestNumber lets "Infinity" and "NaN" through, and neither can be turned into a
        // point in time, so they are stopped before the conversion.
        if (!std::isfinite(*seconds)) throw DecodingError(std::string("\"") + key + "\" is not a finite date");
        return json::fromSecondsSince2001(*seconds - static_cast<double>(json::kUnixToReferenceSeconds));
    };
    for (const auto& [key, entry] : value.items()) {
        const auto id = Uuid::parse(key);
        if (!id) throw DecodingError("sort metadata has a key that is not a UUID: " + key);
        if (!entry.is_object()) throw DecodingError("sort metadata of " + key + " is not an object");
        // The two dates have the same type and are positional, so swapping them would compile and
        // sort by the wrong one. An entry of {} is still recorded, with both dates empty.
        metadata[*id] = {date(entry, "modifiedDate"), date(entry, "dateAdded")};
    }
    return metadata;
}

// Exactly one key is required because it alone selects the command; with two there would be no
// telling which to run. The names are compared one after another, case included, and each branch
// checks the payload shape that its command needs.
MediaComposition::Command compositionCommandFromTestJson(const Json& value) {
    if (!value.is_object() || value.size() != 1)
        throw DecodingError("a command is an object with one key, the command's name");
    const auto& name = value.begin().key();
    const Json& p = value.begin().value();
    const auto is = [&](const char* caseName) { return name == caseName; };
    // Braced initialisers are evaluated from left to right, so payloadObject has confirmed that p
    // is an object before "by" is read. The two-part commands below rely on the same order, which
    // ordinary call parentheses would not guarantee.
    if (is("move")) return {Command::Move{uuidAt(payloadObject(p, name), "id"), json::requireInt64(p, "by")}};
    if (is("moveOffsets")) {
        Command::MoveOffsets move;
        // The loop header also checks the payload, so p can be read directly for "to" and "role"
        // afterwards. Positions are held to the range of int here; whether they lie inside a list
        // depends on the composition, which this function does not see.
        for (const auto& position : arrayAt(payloadObject(p, name), "positions"))
            move.positions.insert(indexFrom(position, "positions"));
        move.to = indexFrom(json::require(p, "to"), "to");
        move.role = enumAt(p, "role", kCompositionRoleNames);
        return {move};
    }
    if (is("remove")) return {Command::Remove{uuidAt(payloadObject(p, name), "id")}};
    // This payload is the bare boolean, not an object, so it has a type check of its own.
    if (is("setForceAsk")) {
        if (!p.is_boolean()) throw DecodingError("the payload of \"setForceAsk\" is true or false");
        return {Command::SetForceAsk{p.get<bool>()}};
    }
    if (is("moveSelection"))
        return {Command::MoveSelection{idsAt(payloadObject(p, name), "ids"), json::requireInt64(p, "by")}};
    if (is("duplicate")) return {Command::Duplicate{idsAt(payloadObject(p, name), "ids")}};
    if (is("removeSelection")) return {Command::RemoveSelection{idsAt(payloadObject(p, name), "ids")}};
    // For this and the next two commands the payload is itself the case name, so decodeEnum is
    // applied to p and no key is looked up.
    if (is("setBehavior")) return {Command::SetBehavior{json::decodeEnum(p, kCompositionBehaviorNames)}};
    if (is("setOutputMedia")) return {Command::SetOutputMedia{json::decodeEnum(p, kCompositionOutputMediaNames)}};
    if (is("setCanvas")) return {Command::SetCanvas{json::decodeEnum(p, kCompositionCanvasNames)}};
    // The seconds may be a non-finite text, so a test can hand the editor a duration such as
    // "Infinity" and observe the answer.
    if (is("setImageDuration"))
        return {Command::SetImageDuration{idsAt(payloadObject(p, name), "ids"),
                                          testNumberFrom(json::require(p, "seconds"), "seconds")}};
    if (is("setRange"))
        return {Command::SetRange{uuidAt(payloadObject(p, name), "id"), rangeFrom(json::require(p, "range")),
                                  testNumberFrom(json::require(p, "sourceDuration"), "sourceDuration")}};
    if (is("sort")) return {sortFrom(payloadObject(p, name))};
    // Neither this command nor the next reads its payload; {} is the customary form, but another
    // value would give the same command.
    if (is("resetOrder")) return {Command::ResetOrder{}};
    if (is("evenlyDistributeImages")) return {Command::EvenlyDistributeImages{}};
    throw DecodingError("unknown command \"" + name + "\"");
}

// The undo and redo histories appear as depths, not contents, so a test can follow how an edit
// moves them without spelling out the entries.
Json editorTestJson(const MediaCompositionEditor& editor) {
    const auto& c = editor.composition;
    Json selection = Json::array();
    for (const auto& id : editor.selection) selection.push_back(id.string());
    // An unset sortKey is written as null here, while compositionTestJson leaves it out. Both
    // branches of the conditional are wrapped in Json because the two operands need a common type.
    Json j = {{"occurrences", arrayJson(c.occurrences, occurrenceJson)},
              {"usesCustomOrder", c.usesCustomOrder},
              {"sortKey", c.sortKey ? Json(json::enumRaw(*c.sortKey, kCompositionSortKeyNames)) : Json(nullptr)},
              {"sortReversed", c.sortReversed},
              {"canvas", json::enumRaw(c.canvas, kCompositionCanvasNames)},
              {"behavior", json::enumRaw(c.behavior, kCompositionBehaviorNames)},
              {"outputMedia", json::enumRaw(c.outputMedia, kCompositionOutputMediaNames)},
              {"forceAsk", c.forceAsk},
              {"transcriptPolicy", json::enumRaw(c.transcriptPolicy, kCompositionTranscriptPolicyNames)},
              {"destinationPresent", c.destination.has_value()},
              {"selection", selection},
              {"undoDepth", editor.undoStack.size()},
              {"redoDepth", editor.redoStack.size()}};
    return j;
}

Json selectionStateTestJson(const StickySelectionReducer::State<std::string>& state) {
    // The selected identifiers are listed in the iteration order of the state's own container,
    // which need not be the order in which they were selected.
    Json j = {{"selected", Json(std::vector<std::string>(state.selected.begin(), state.selected.end()))}};
    json::setOptional(j, "anchor", state.anchor);
    json::setOptional(j, "focus", state.focus);
    return j;
}

// Each key is optional, so {} decodes to an empty selection. Anchor and focus are not required to
// be among the selected identifiers.
StickySelectionReducer::State<std::string> selectionStateFromTestJson(const Json& value) {
    if (!value.is_object()) throw DecodingError("a selection state is a JSON object");
    StickySelectionReducer::State<std::string> state;
    const auto it = value.find("selected");
    // stringsAt would throw on a missing or null "selected", so both are filtered out first and
    // leave the selection empty.
    if (it != value.end() && !it->is_null()) {
        const auto selected = stringsAt(value, "selected");
        state.selected.insert(selected.begin(), selected.end());
    }
    state.anchor = json::optionalString(value, "anchor");
    state.focus = json::optionalString(value, "focus");
    return state;
}

Json sourceClipRangesTestJson(const SourceClipRanges& ranges) {
    return {{"mediaURL", ranges.mediaURL}, {"ranges", arrayJson(ranges.ranges, rangeJson)}};
}

// The three times are neighbouring doubles filled by position, so their order must match
// SelectedSearchMatch; a swap would still compile. Without "preservesExactBounds" the flag is
// false.
SelectedSearchMatch selectedSearchMatchFromTestJson(const Json& value) {
    if (!value.is_object()) throw DecodingError("a search match is a JSON object");
    return {json::requireString(value, "filePath"), testNumberFrom(json::require(value, "startSeconds"), "startSeconds"),
            testNumberFrom(json::require(value, "endSeconds"), "endSeconds"),
            testNumberFrom(json::require(value, "fileDurationSeconds"), "fileDurationSeconds"),
            json::optionalBool(value, "preservesExactBounds").value_or(false)};
}

// An empty "ranges" array is accepted, but the key itself must be there. The order of the ranges
// is kept.
SourceClipRanges sourceClipRangesFromTestJson(const Json& value) {
    if (!value.is_object()) throw DecodingError("clip ranges are a JSON object");
    SourceClipRanges result{json::requireString(value, "mediaURL"), {}};
    for (const auto& range : arrayAt(value, "ranges")) result.ranges.push_back(rangeFrom(range));
    return result;
}

// A timed input has its range merged in beside "wholeFile", giving one flat object. The other
// alternative is a still, which has just a URL.
Json compositionInputTestJson(const MediaComposition::Input& input) {
    if (const auto* timed = std::get_if<MediaComposition::Input::Timed>(&input.value)) {
        Json j = {{"kind", "timed"}, {"mediaURL", timed->window.mediaURL}, {"wholeFile", timed->wholeFile}};
        j.update(rangeJson(timed->window.range));
        return j;
    }
    return {{"kind", "still"}, {"url", input.url()}};
}

// The last two values are both booleans and positional, so exchanging them would compile while
// swapping sidecar writing with metadata stripping.
ClipExportOptions clipExportOptionsFromTestJson(const Json& value) {
    return {enumAt(value, "mode", kClipExportModeNames), testNumberFrom(json::require(value, "paddingSeconds"), "paddingSeconds"),
            json::requireBool(value, "writesSidecar"), json::requireBool(value, "stripsIdentifyingMetadata")};
}

Json compositionDestinationTestJson(const CompositionDestination& destination) {
    return destinationJson(destination);
}

}  // namespace tovrin
