// tovrin-dev commands for the interaction vocabulary: the tag-name rule, the
// accessibility identifiers and the fixed titles, as automation sees them.
#include "command_registry.h"

#include "TovrinInteractionTypes/interaction_types.h"

#include <QString>
#include <QUuid>

#include <cctype>
#include <charconv>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Puts the interaction vocabulary on the command line: one command normalises a tag name, one
// builds an accessibility identifier and one dumps the enumerations and fixed titles. Identifiers
// take the longest path: the catalogue entry found by name holds one of several builder types, and
// buildIdentifier checks the --arg values against that type before it parses them and passes them
// on. Bad input ends in a CommandError thrown before anything is printed.
std::int64_t parseInteger(const std::string& text, const std::string& what) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops quietly at the first character it cannot use, so the end has to be compared
    // too: "12a" yields 12 without an error but leaves ptr at the "a". A number too large for 64
    // bits is caught through ec.
    if (text.empty() || ec != std::errc() || ptr != end)
        throw CommandError(what + " must be a decimal integer, not \"" + text + "\"");
    return value;
}

// The 36-character 8-4-4-4-12 form, either case.
QUuid parseUuid(const std::string& text) {
    // A wrong length skips the loop, so the fixed positions below are tested on 36 characters
    // only.
    bool wellFormed = text.size() == 36;
    for (std::size_t i = 0; wellFormed && i < text.size(); ++i) {
        // Each group is followed by one hyphen: 8, then 8+1+4 = 13, 13+1+4 = 18 and 18+1+4 = 23.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // isxdigit is undefined for negative values, which a plain char above 127 can have, hence
        // the cast.
        wellFormed = hyphen ? text[i] == '-' : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    }
    if (!wellFormed) throw CommandError("--arg must be a UUID (8-4-4-4-12 hexadecimal), not \"" + text + "\"");
    // fromString answers unreadable text with a null UUID instead of an error, so the form has to
    // be checked first.
    return QUuid::fromString(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

// The builder type held in entry.value decides how many arguments are needed, how they are parsed
// and whether --compact is allowed.
std::string buildIdentifier(const InteractionCatalogueEntry& entry, const std::vector<std::string>& args, bool compact) {
    const std::string name = std::string(entry.nameSpace) + "." + std::string(entry.member);
    // Has to run before a branch touches args[0], since it is what guarantees that the element
    // exists.
    auto expectArguments = [&](std::size_t least, std::size_t most, bool takesCompact) {
        if (args.size() < least || args.size() > most) {
            // The last wording is fixed text and fits just the 1 to 2 range used below; another
            // range would need its own wording.
            const std::string wanted = most == 0 ? "no --arg" : least == most ? std::to_string(least) + " --arg" : "1 or 2 --arg";
            throw CommandError(name + " takes " + wanted + ", got " + std::to_string(args.size()));
        }
        if (compact && !takesCompact) throw CommandError(name + " takes no --compact");
    };
    return std::visit(
        [&](auto&& build) -> std::string {
            using T = std::decay_t<decltype(build)>;
            if constexpr (std::is_same_v<T, const char*>) {
                expectArguments(0, 0, false);
                return build;
            } else if constexpr (std::is_same_v<T, InteractionCompactBuilder>) {
                expectArguments(0, 0, true);
                return build(compact);
            } else if constexpr (std::is_same_v<T, InteractionKeyCompactBuilder>) {
                expectArguments(1, 1, true);
                return build(args[0], compact);
            } else if constexpr (std::is_same_v<T, InteractionKeyBuilder>) {
                expectArguments(1, 1, false);
                return build(args[0]);
            } else if constexpr (std::is_same_v<T, InteractionIndexBuilder>) {
                expectArguments(1, 1, false);
                return build(parseInteger(args[0], "--arg"));
            } else if constexpr (std::is_same_v<T, InteractionUuidBuilder>) {
                expectArguments(1, 1, false);
                return build(parseUuid(args[0]));
            } else {
                // Takes whichever alternative is not named above, so a new builder type lands here
                // and has to accept a key and an optional segment or get its own branch.
                expectArguments(1, 2, false);
                std::optional<std::int64_t> segment;
                // Without a second --arg the segment stays empty, which is distinct from segment
                // 0.
                if (args.size() == 2) segment = parseInteger(args[1], "the segment index (second --arg)");
                return build(args[0], segment);
            }
        },
        entry.value);
}

// Builds one object per case in the order of allCases; extra runs after the two common fields are
// set and adds those peculiar to the enumeration.
template <ChoiceEnumeration E, typename Extra>
Json casesOf(Extra&& extra) {
    Json list = Json::array();
    for (E value : allCases<E>()) {
        Json item = {{"rawValue", rawValue(value)}, {"title", title(value)}};
        extra(item, value);
        list.push_back(std::move(item));
    }
    return list;
}

Json labels(const SortDirectionLabels& l) { return {{"forward", l.forward}, {"reverse", l.reverse}}; }

Json vocabulary() {
    // The auto parameter lets this one lambda serve enumerations that have nothing to add.
    auto none = [](Json&, auto) {};
    Json enumerations = {
        {"BrowserMode", casesOf<BrowserMode>(none)},
        {"MediaFilter", casesOf<MediaFilter>(none)},
        {"BrowserSort", casesOf<BrowserSort>([](Json& item, BrowserSort sort) {
             // A sort carries two sets of labels, the general ones and those for moment watches,
             // so both are written out.
             item["directionLabels"] = labels(directionLabels(sort));
             item["momentWatchTitle"] = momentWatchTitle(sort);
             item["momentWatchDirectionLabels"] = labels(momentWatchDirectionLabels(sort));
         })},
        {"SearchScope", casesOf<SearchScope>([](Json& item, SearchScope scope) { item["searchPrompt"] = searchPrompt(scope); })},
        {"TranscriptExportFormat", casesOf<TranscriptExportFormat>([](Json& item, TranscriptExportFormat format) {
             item["fileExtension"] = fileExtension(format);
             item["exportActionTitle"] = exportActionTitle(format);
         })},
        {"TovrinHelpTopic", casesOf<TovrinHelpTopic>([](Json& item, TovrinHelpTopic topic) { item["symbol"] = symbol(topic); })},
    };
    namespace A = TovrinActionTitles;
    namespace F = TovrinFolderIntelligenceVocabulary;
    const Json actionTitles = {
        {"rawDocument", A::rawDocument},   {"renderedDocument", A::renderedDocument},
        {"rename", A::rename},             {"confirmRename", A::confirmRename},
        {"tags", A::tags},                 {"findVisuallySimilar", A::findVisuallySimilar},
        {"play", A::play},                 {"pause", A::pause},
        {"exportTranscript", A::exportTranscript}, {"copyQuote", A::copyQuote},
    };
    const Json folderIntelligence = {
        {"title", F::title},
        {"transcription", F::transcription},
        {"visualSearch", F::visualSearch},
        {"semanticSearch", F::semanticSearch},
    };
    return {{"enumerations", enumerations},
            {"TovrinActionTitles", actionTitles},
            {"TovrinFolderIntelligenceVocabulary", folderIntelligence}};
}

}  // namespace

TOVRIN_DEV_COMMAND("tag-name", "Normalise a tag name: --text T", {}, [](Arguments& a) {
    const auto name = TovrinTagName::normalized(a.required("text"));
    if (!name) throw CommandError("invalid tag name");
    printJson({{"display", name->display}, {"key", name->key}});
    return 0;
});

TOVRIN_DEV_COMMAND("interaction-id", "Build an accessibility identifier: --member Namespace.member [--arg A]... [--compact]",
                   {"compact"}, [](Arguments& a) {
                       const std::string member = a.required("member");
                       const auto* entry = findInteractionMember(member);
                       if (!entry) throw CommandError("unknown member \"" + member + "\"");
                       // The values keep their command-line order, which matters where the first
                       // is the key and the second the segment.
                       printJson(buildIdentifier(*entry, a.values("arg"), a.has("compact")));
                       return 0;
                   });

TOVRIN_DEV_COMMAND("vocabulary", "Every choice enumeration in order with raw values and titles, and the fixed titles", {},
                   [](Arguments&) {
                       printJson(vocabulary());
                       return 0;
                   });
