// The query fields' decisions from outside: the styling and help of a text
// in either field, and a replay of focus, click, Escape and drag events on
// the headless field model with a virtual clock.
#include "command_registry.h"
#include "search_json.h"

#include "Tovrin/searchresults/model/query_field_model.h"
#include "Tovrin/searchresults/model/search_field_drop.h"

#include <QString>

#include <deque>
#include <sstream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Walks the kSearchQueryFields table instead of the set, so the order of the output is the table's
// and stays the same whatever order the set has. An empty set gives [], not null.
Json fieldsJson(const std::set<SearchQueryField>& fields) {
    Json out = Json::array();
    for (SearchQueryField f : kSearchQueryFields)
        if (fields.contains(f)) out.push_back(searchQueryFieldRaw(f));
    return out;
}

TOVRIN_DEV_COMMAND(
    "search-ui presentation",
    "Styling of a query in the toolbar field (--scope S, --no-scope-menu) or a find bar's field (--capabilities NAME, "
    "--literal): parse kind, styled UTF-16 ranges, underline, supported fields, help",
    {"no-scope-menu", "literal"}, [](Arguments& a) {
        const std::string text = a.positional(1, "search-ui presentation [--scope S] [--no-scope-menu] [--capabilities NAME] "
                                                 "[--literal] TEXT")
                                     .front();
        // The presentation functions take the raw text, so this result serves only the reported
        // kind and, for the toolbar field, the choice of capabilities.
        const CanonicalSearchParseResult parse = CanonicalSearchQueryParser::parse(text);
        // Either flag alone is enough to choose the find bar's field: --literal without
        // --capabilities ends up with the documentText set. With neither flag the text is treated
        // as the toolbar's.
        const bool queryField = a.has("capabilities") || a.has("literal");
        QuerySyntaxPresentation presentation;
        std::string help;
        // Borrowed, not owned. Both branches must set it, because the supported fields are read
        // through it after they join.
        const CanonicalSearchCapabilities* capabilities = nullptr;
        Json out = Json::object();
        if (queryField) {
            // One check covers both directions of a mix, because any find bar flag already leads
            // into this branch.
            if (a.has("scope") || a.has("no-scope-menu"))
                throw CommandError("--scope and --no-scope-menu are the toolbar field's; --capabilities and --literal a find bar's");
            const std::string name = a.value("capabilities").value_or("documentText");
            capabilities = &capabilitiesNamed(name);
            const bool literal = a.has("literal");
            presentation = queryFieldPresentation(text, *capabilities, literal);
            help = queryFieldHelp(literal, presentation);
            out["field"] = "query";
            out["capabilities"] = name;
            out["literal"] = literal;
        } else {
            const std::string scopeName = a.value("scope").value_or("all");
            const auto scope = fromRawValue<SearchScope>(scopeName);
            if (!scope) throw CommandError("unknown scope " + scopeName + " (all, folder, tags, transcripts, images)");
            const bool menu = !a.has("no-scope-menu");
            presentation = searchFieldPresentation(text, *scope, menu);
            help = searchFieldHelp(*scope, menu, presentation);
            capabilities = &searchFieldQueryCapabilities(parse, *scope, menu);
            out["field"] = "search";
            out["scope"] = scopeName;
            out["showsScopeMenu"] = menu;
        }
        // Ranges are counted in UTF-16 units, so the length comes from QString and not from the
        // byte count of the std::string. An "é" is 2 bytes but 1 unit, and an emoji outside the
        // basic plane is 4 bytes and 2 units.
        const auto length = QString::fromStdString(text).size();
        Json ranges = Json::array();
        // Stays null unless a run carries the error style. The underline is kept apart from the
        // role ranges because it may cover the same text as they do.
        Json underline = nullptr;
        for (const QuerySyntaxStyledRange& run : presentation.styledRanges(length)) {
            if (run.style == QuerySyntaxStyle::errorUnderline)
                underline = {{"start", run.start}, {"length", run.length}};
            else
                ranges.push_back({{"role", querySyntaxStyleName(run.style)}, {"start", run.start}, {"length", run.length}});
        }
        out["parse"] = parseKindName(parse.kind);
        out["utf16Length"] = length;
        out["ranges"] = ranges;
        out["underline"] = underline;
        out["diagnostic"] = diagnosticJson(presentation.diagnostic);
        out["supportedFields"] = fieldsJson(capabilities->supportedFields);
        out["help"] = help;
        printJson(out);
        return 0;
    });

// The toolbar field as its widget drives the model: next-turn work runs
// after each event, the clock moves only by "advance".
class FieldReplay {
public:
    // The callbacks given to m_drop capture this, so a replay has to stay where it was built: a
    // copy or a moved object would still read the clock and write the trace of the first one.
    FieldReplay(QRectF field, std::optional<QRectF> button, bool ownerCancels)
        : m_field(field), m_button(button), m_ownerCancels(ownerCancels),
          m_drop([this] { return m_clock.now(); }, m_clock.timer()) {
        m_drop.traceSink = [this](const std::string& line) { m_trace.push_back(line); };
    }

    // Runs one event and the work it queues, then takes the snapshot. Notices and trace start
    // afresh and so belong to this event alone, while focus, clock, dragged files and a pending
    // drop carry over. The words must not be empty, since run reads the first one; eventWords sees
    // to that.
    Json step(const std::vector<std::string>& words) {
        m_notices = Json::array();
        m_trace.clear();
        run(words);
        // Loops until the queue is empty, because a job may queue another. After "attach" the
        // first job may queue the focus job, which in turn queues the one that installs the
        // monitor, and all three finish within the same step.
        while (!m_nextTurn.empty()) {
            auto work = std::move(m_nextTurn.front());
            m_nextTurn.pop_front();
            work();
        }
        Json pending = nullptr;
        // The time is a reading of the virtual clock in nanoseconds, reported in seconds:
        // 1500000000 becomes 1.5. Without a pending drop the key is still there, as null.
        if (const auto& p = m_drop.pending())
            pending = {{"path", p->url.toLocalFile().toStdString()},
                       {"originalText", p->originalText.toStdString()},
                       {"expiresAt", double(p->expiresAt.count()) / 1e9}};
        Json trace = Json::array();
        for (const auto& line : m_trace) trace.push_back(line);
        return {{"editing", m_editing},   {"notices", m_notices}, {"monitorInstalled", m_monitor},
                {"pendingDrop", pending}, {"accessibleName", m_drop.accessibleName().toStdString()},
                {"trace", trace}};
    }

private:
    // Index 0 is the event's name, so arguments count from 1. std::stod stops quietly at the first
    // character it can't use, hence the comparison with the word's length: "12px" uses 2 of 4
    // characters and is refused. Its own exceptions end in the same CommandError.
    static double number(const std::vector<std::string>& words, std::size_t i) {
        if (i >= words.size()) throw CommandError("event " + words.front() + " needs more numbers");
        try {
            std::size_t used = 0;
            const double value = std::stod(words[i], &used);
            if (used != words[i].size()) throw std::invalid_argument(words[i]);
            return value;
        } catch (const std::exception&) {
            throw CommandError("not a number in event " + words.front() + ": " + words[i]);
        }
    }

    void run(const std::vector<std::string>& words) {
        const std::string& name = words.front();
        if (name == "focus-request") {
            m_focus.request = std::int64_t(number(words, 1));
            applyFocusRequest();
        } else if (name == "acknowledge") {
            // Only records the number. Unlike "focus-request" it makes no attempt to focus, so its
            // effect shows at the next check of the request.
            m_focus.acknowledged = std::int64_t(number(words, 1));
        } else if (name == "attach") {
            // The flag changes at once but the attempt waits for the next turn, which gives a
            // request made before the field was in a window another chance.
            m_inWindow = true;
            m_nextTurn.push_back([this] { applyFocusRequest(); });
        } else if (name == "press" || name == "release") {
            // Read before the state check, so a malformed click is an error even when the field
            // would ignore it.
            const QPointF at(number(words, 1), number(words, 2));
            // Clicks count only once editing has begun and the monitor is in; before that the step
            // reports no notice for them.
            if (!m_editing || !m_monitor) return;
            if (name == "press") {
                // A press is only classified and reported. Whether editing ends is decided by the
                // tracker at the release.
                const auto kind = m_clicks.press(at, m_field, m_button);
                m_notices.push_back(kind == OutsideClickTracker::Press::scopeButton ? "scope-menu"
                                    : kind == OutsideClickTracker::Press::nearField ? "near-field"
                                                                                    : "outside-press");
            } else if (m_clicks.release(at)) {
                endEditing();
            }
        } else if (name == "escape") {
            // The callback's notice shows that the owner was asked, and its answer is the fixed
            // supplementalCancel value from the events file.
            const auto escape = searchFieldEscape(true, [this] {
                m_notices.push_back("supplemental-cancel");
                return m_ownerCancels;
            });
            m_notices.push_back(escape == SearchFieldEscape::ownerHandled ? "escape-handled" : "escape-passed-on");
        } else if (name == "drag-enter") {
            m_dragged.clear();
            // The list is kept for a later "drop", which names no files itself. Paths with spaces
            // need the array form of an event, since the string form splits at them.
            for (std::size_t i = 1; i < words.size(); ++i) m_dragged << QUrl::fromLocalFile(QString::fromStdString(words[i]));
            m_notices.push_back(m_drop.enter(m_dragged, QString(), true) ? "copy" : "none");
        } else if (name == "drag-exit") {
            m_drop.exit();
        } else if (name == "drop") {
            // A refused drop must still leave the drag state, so it goes through exit and never
            // reaches perform.
            if (!m_drop.prepare(m_dragged, true)) {
                m_drop.exit();
                m_notices.push_back("refused");
                return;
            }
            m_drop.perform(m_dragged, [this](const QUrl& url) {
                return handleSearchFieldImageDrop(url, [this](const QUrl& image) {
                    m_notices.push_back("image-drop " + image.toLocalFile().toStdString());
                });
            });
        } else if (name == "advance") {
            const double seconds = number(words, 1);
            if (seconds < 0) throw CommandError("advance takes seconds of at least 0");
            // Fractions are kept to the nanosecond: "advance 1.5" moves the clock by 1500000000.
            m_clock.advance(std::chrono::nanoseconds(std::int64_t(seconds * 1e9)));
        } else {
            throw CommandError("unknown event " + name +
                               " (focus-request, acknowledge, attach, press, release, escape, drag-enter, drag-exit, drop, "
                               "advance)");
        }
    }

    // Focus is given in two stages: the request is checked now, and its number is captured for a
    // job that checks again on the next turn, since the request or the window may have changed by
    // then.
    void applyFocusRequest() {
        if (!m_focus.wanted(m_inWindow)) return;
        const std::int64_t captured = m_focus.request;
        m_nextTurn.push_back([this, captured] {
            if (!m_focus.stillWanted(captured, m_inWindow)) return;
            // A field that is already editing gets no second "focus" notice, but the request is
            // still acknowledged below.
            if (!m_editing) {
                m_editing = true;
                m_notices.push_back("focus");
                // Queued behind the current job, so the monitor comes one turn after focus. It
                // copies m_editing instead of setting true, so editing that ended in between
                // leaves it off.
                m_nextTurn.push_back([this] { m_monitor = m_editing; });
            }
            // Acknowledges the captured number, not the current one, so a newer request isn't
            // marked as served by this job.
            m_focus.acknowledged = captured;
            m_notices.push_back("acknowledged " + std::to_string(captured));
        });
    }

    // The monitor goes at once, not on the next turn, and the tracker is reset so that a press
    // from this session can't pair with a release in the next.
    void endEditing() {
        m_editing = false;
        m_monitor = false;
        m_clicks.reset();
        m_notices.push_back("blur");
    }

    QRectF m_field;
    std::optional<QRectF> m_button;
    bool m_ownerCancels;
    // Must stay above m_drop: members are built in declaration order, and m_drop's constructor
    // already takes this clock's timer. Destruction runs the other way, so the clock outlives the
    // drop model.
    VirtualContinuousClock m_clock;
    SearchFieldDrop m_drop;
    AcknowledgedFocusRequest m_focus;
    OutsideClickTracker m_clicks;
    // The monitor is on only while editing is: it is set from m_editing, and endEditing clears
    // both.
    bool m_inWindow = false, m_editing = false, m_monitor = false;
    QList<QUrl> m_dragged;
    std::deque<std::function<void()>> m_nextTurn;
    Json m_notices = Json::array();
    std::vector<std::string> m_trace;
};

QRectF rectFrom(const Json& j, const char* what) {
    if (!j.is_object()) throw CommandError(std::string(what) + " must be an object with x, y, width and height");
    for (const char* key : {"x", "y", "width", "height"})
        if (!j.contains(key) || !j.at(key).is_number()) throw CommandError(std::string(what) + "." + key + " must be a number");
    return QRectF(j.at("x").get<double>(), j.at("y").get<double>(), j.at("width").get<double>(), j.at("height").get<double>());
}

std::vector<std::string> eventWords(const Json& event) {
    std::vector<std::string> words;
    if (event.is_string()) {
        std::istringstream in(event.get<std::string>());
        for (std::string word; in >> word;) words.push_back(word);
    } else if (event.is_array()) {
        for (const Json& word : event) {
            // Numbers have to be quoted here: ["press", "10", "5"] is accepted and ["press", 10,
            // 5] is not.
            if (!word.is_string()) throw CommandError("an event given as an array holds strings only");
            words.push_back(word.get<std::string>());
        }
    } else {
        throw CommandError("an event is a string or an array of strings");
    }
    // Catches a blank string as well as an empty array, so callers may read the first word without
    // a check.
    if (words.empty()) throw CommandError("an event is empty");
    return words;
}

TOVRIN_DEV_COMMAND("search-ui field-events",
                   "Replay focus, click, Escape and drag events on the toolbar field's model: "
                   "--events FILE.json {field:{x,y,width,height}, scopeButton?, supplementalCancel?, events:[...]}",
                   {}, [](Arguments& a) {
                       const Json file = readJsonFile(a.required("events"));
                       if (!file.is_object() || !file.contains("field") || !file.contains("events") ||
                           !file.at("events").is_array())
                           throw CommandError("the events file needs \"field\" and an \"events\" array");
                       std::optional<QRectF> button;
                       if (file.contains("scopeButton")) button = rectFrom(file.at("scopeButton"), "scopeButton");
                       // A missing key means false, but an explicit null is not a boolean and is
                       // refused.
                       const Json cancels = file.value("supplementalCancel", Json(false));
                       if (!cancels.is_boolean()) throw CommandError("supplementalCancel must be true or false");
                       // One replay serves the whole file, so each event meets the state its
                       // predecessors left. An error in a later event ends the command before
                       // anything is printed.
                       FieldReplay replay(rectFrom(file.at("field"), "field"), button, cancels.get<bool>());
                       Json steps = Json::array();
                       for (const Json& event : file.at("events")) {
                           const auto words = eventWords(event);
                           Json after = replay.step(words);
                           // The echo is rebuilt from the words, so both event forms come out
                           // alike, with single spaces between words.
                           std::string joined;
                           for (const auto& w : words) joined += (joined.empty() ? "" : " ") + w;
                           after["event"] = joined;
                           steps.push_back(after);
                       }
                       printJson(steps);
                       return 0;
                   });

}  // namespace
