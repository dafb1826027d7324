/*
 * Turns JSON text into the state and focus that the menus are built from, and a menu operation
 * back into JSON. One reader per JSON object looks fields up by name, writes those present into
 * the caller's struct and notes the names asked for. After a first failure later reads change
 * nothing, and finish() has to come last because it compares the object's keys with the names
 * noted so far. Readers of nested objects write to the same error string, so the innermost
 * message, with its dotted path, is the one fromJson hands back.
 */
#include "Tovrin/menucommands/menu_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <functional>
#include <set>

namespace tovrin {

namespace {

// Names accepted for viewerMode, matched exactly. A mode without a row here cannot be given in a
// fixture.
constexpr std::pair<ViewerMode, const char*> kViewerModes[] = {
    {ViewerMode::browser, "browser"}, {ViewerMode::image, "image"},       {ViewerMode::video, "video"},
    {ViewerMode::audio, "audio"},     {ViewerMode::document, "document"}, {ViewerMode::filePreview, "filePreview"},
};

// Used for writing only: an operation whose source has no row is written without "cullingSource".
constexpr std::pair<CullingSource, const char*> kCullingSources[] = {
    {CullingSource::browser, "browser"},         {CullingSource::imageViewer, "imageViewer"},
    {CullingSource::videoViewer, "videoViewer"}, {CullingSource::audioViewer, "audioViewer"},
    {CullingSource::fileViewer, "fileViewer"},
};

// Reads one object's fields by name; the first failure stops it.
class Reader {
public:
    // The prefix in where goes before a field's name in messages: empty at the top, "state." one
    // level down. error may be null; otherwise it must outlive the reader.
    Reader(const QJsonObject& object, std::string where, std::string* error)
        : m_object(object), m_where(std::move(where)), m_error(error) {}

    bool ok() const { return m_ok; }

    void boolean(const char* name, bool& into) {
        // The comma expression assigns and then yields true, so a JSON false counts as read and
        // not as a type failure.
        read(name, [&](const QJsonValue& v) { return v.isBool() && (into = v.toBool(), true); });
    }
    void integer(const char* name, std::int64_t& into) {
        read(name, [&](const QJsonValue& v) {
            // A fraction is refused, not rounded: for 2.5 toInteger() gives its default 0, and 2.5
            // differs from 0. Both 3 and 3.0 pass.
            if (!v.isDouble() || v.toDouble() != static_cast<double>(v.toInteger())) return false;
            into = v.toInteger();
            return true;
        });
    }
    void unsignedInteger(const char* name, std::uint64_t& into) {
        // Read into a signed local first, so a negative number does not reach the unsigned field.
        // This also caps the range at 9223372036854775807.
        std::int64_t value = 0;
        integer(name, value);
        // Without the presence test an absent field would overwrite the default with 0.
        if (m_ok && m_object.contains(QLatin1String(name))) {
            if (value < 0) return fail(name, "is negative");
            into = static_cast<std::uint64_t>(value);
        }
    }
    void string(const char* name, std::string& into) {
        read(name, [&](const QJsonValue& v) { return v.isString() && (into = v.toString().toStdString(), true); });
    }
    void path(const char* name, std::filesystem::path& into) {
        std::string text;
        string(name, text);
        // An absent field must not replace the default path with the empty text.
        if (m_ok && m_object.contains(QLatin1String(name))) into = text;
    }
    void optionalPath(const char* name, std::optional<std::filesystem::path>& into) {
        read(name, [&](const QJsonValue& v) {
            // null is a value here and clears the optional, while an absent field leaves it as it
            // was.
            if (v.isNull()) return into.reset(), true;
            return v.isString() && (into = v.toString().toStdString(), true);
        });
    }
    template <typename E, std::size_t N>
    void choice(const char* name, E& into, const std::pair<E, const char*> (&table)[N]) {
        read(name, [&](const QJsonValue& v) {
            for (const auto& [value, raw] : table)
                if (v.isString() && v.toString() == QLatin1String(raw)) return into = value, true;
            return false;
        });
    }
    // Callers name E explicitly, since it cannot be deduced from a lambda passed as a
    // std::function. An empty result from parse counts as a wrong value.
    template <typename E>
    void parsed(const char* name, E& into, const std::function<std::optional<E>(std::string_view)>& parse) {
        read(name, [&](const QJsonValue& v) {
            if (!v.isString()) return false;
            // The view given to parse points into a temporary string that is gone after this
            // statement, so the result must not refer to it.
            const auto value = parse(v.toString().toStdString());
            return value && (into = *value, true);
        });
    }
    // The body gets the prefix for its own reader: "state" in the top object passes on "state.",
    // so a bad field inside is reported as state.momentCount, for example.
    void object(const char* name, const std::function<bool(const QJsonObject&, const std::string&)>& body) {
        read(name, [&](const QJsonValue& v) { return v.isObject() && body(v.toObject(), m_where + name + "."); },
             true);
    }
    // A body that returns false without a message makes read() name the array as a whole, not the
    // entry.
    void array(const char* name, const std::function<bool(const QJsonArray&)>& body) {
        read(name, [&](const QJsonValue& v) { return v.isArray() && body(v.toArray()); }, true);
    }

    // Every field of the object was read: an unknown one is an error.
    bool finish() {
        if (!m_ok) return false;
        // A key left over here was never asked for, so a misspelt one fails instead of silently
        // leaving a default in place.
        for (auto it = m_object.begin(); it != m_object.end(); ++it)
            if (!m_read.count(it.key().toStdString())) {
                fail(it.key().toStdString().c_str(), "is not a known field");
                return false;
            }
        return true;
    }

    // Keeps the first failure, and leaves text already in the error string alone. With a null
    // error the reader still fails, just without a message.
    void fail(const char* name, const char* why) {
        if (!m_ok) return;
        m_ok = false;
        if (m_error && m_error->empty()) *m_error = m_where + name + " " + why;
    }

    template <typename Body>
    void read(const char* name, Body body, bool nested = false) {
        m_read.insert(name);
        // An absent field is no failure: the body is not called and the target keeps its value.
        if (!m_ok || !m_object.contains(QLatin1String(name))) return;
        if (!body(m_object.value(QLatin1String(name)))) {
            // A nested reader has said what was wrong inside.
            if (nested && m_error && !m_error->empty()) m_ok = false;
            else fail(name, "has the wrong type or value");
        }
    }

private:
    QJsonObject m_object;
    std::string m_where;
    // Not owned; the readers of nested objects are given the same string.
    std::string* m_error;
    bool m_ok = true;
    std::set<std::string> m_read;
};

// Fields read before a failure stay filled, so the caller has to drop s when this returns false. A
// field added to MenuState needs a line here, or a fixture that names it is refused.
bool readState(const QJsonObject& json, const std::string& where, MenuState& s, std::string* error) {
    Reader r(json, where, error);
    r.choice("viewerMode", s.viewerMode, kViewerModes);
    r.parsed<BrowserMode>("browserMode", s.browserMode, [](std::string_view raw) { return fromRawValue<BrowserMode>(raw); });
    r.boolean("isDirectoryDestination", s.isDirectoryDestination);
    r.path("currentFolder", s.currentFolder);
    r.boolean("currentFolderIsFavorite", s.currentFolderIsFavorite);
    r.boolean("currentFolderTranscriptionEnabled", s.currentFolderTranscriptionEnabled);
    r.boolean("currentFolderVisualSearchEnabled", s.currentFolderVisualSearchEnabled);
    r.boolean("hasImageEmbeddings", s.hasImageEmbeddings);
    r.array("recentLocations", [&](const QJsonArray& paths) {
        for (const auto& value : paths) {
            if (!value.isString()) return false;
            s.recentLocations.emplace_back(value.toString().toStdString());
        }
        return true;
    });
    r.optionalPath("selectedItemURL", s.selectedItemURL);
    r.read("selectedItemKind", [&](const QJsonValue& v) {
        if (v.isNull()) return s.selectedItemKind.reset(), true;
        const auto kind = v.isString() ? mediaKindFromName(v.toString().toStdString()) : std::nullopt;
        return kind && (s.selectedItemKind = *kind, true);
    });
    r.integer("selectedItemCount", s.selectedItemCount);
    r.boolean("selectionHasFolder", s.selectionHasFolder);
    r.boolean("hasTranscribableSelection", s.hasTranscribableSelection);
    r.boolean("canFindVisuallySimilar", s.canFindVisuallySimilar);
    r.boolean("canCreateMomentWatchFromSearch", s.canCreateMomentWatchFromSearch);
    r.boolean("hasTagStore", s.hasTagStore);
    r.boolean("hasTagSelections", s.hasTagSelections);
    r.integer("wholeFileTagCount", s.wholeFileTagCount);
    r.integer("momentCount", s.momentCount);
    r.boolean("canSetMomentStartToPlayhead", s.canSetMomentStartToPlayhead);
    r.boolean("canSetMomentEndToPlayhead", s.canSetMomentEndToPlayhead);
    r.boolean("canSplitMomentAtPlayhead", s.canSplitMomentAtPlayhead);
    r.boolean("tagsCanUndo", s.tagsCanUndo);
    r.boolean("tagsCanRedo", s.tagsCanRedo);
    r.boolean("tagsBusy", s.tagsBusy);
    r.string("tagUndoActionName", s.tagUndoActionName);
    r.string("tagRedoActionName", s.tagRedoActionName);
    r.unsignedInteger("lastTagEditStamp", s.lastTagEditStamp);
    r.boolean("canRenameSelectedItem", s.canRenameSelectedItem);
    r.boolean("canMoveToTrash", s.canMoveToTrash);
    r.array("enclosingFolderChain", [&](const QJsonArray& entries) {
        for (const auto& value : entries) {
            // toObject() on a value of another type gives an empty object, so it may come before
            // the type check. The size test refuses extra keys, which no Reader looks for here.
            const QJsonObject entry = value.toObject();
            if (!value.isObject() || !entry.value("url").isString() || !entry.value("displayName").isString() ||
                entry.size() != 2)
                return false;
            s.enclosingFolderChain.push_back(
                {entry.value("url").toString().toStdString(), entry.value("displayName").toString().toStdString()});
        }
        return true;
    });
    r.boolean("isImageImmersive", s.isImageImmersive);
    r.boolean("isVideoImmersive", s.isVideoImmersive);
    r.boolean("canVideoPlay", s.canVideoPlay);
    r.parsed<SidebarVisibility>("sidebarVisibility", s.sidebarVisibility, paneVisibilityFromRaw<SidebarVisibility>);
    r.parsed<InspectorVisibility>("inspectorVisibility", s.inspectorVisibility,
                                  paneVisibilityFromRaw<InspectorVisibility>);
    r.parsed<TranscriptSidebarVisibility>("transcriptSidebarVisibility", s.transcriptSidebarVisibility,
                                          paneVisibilityFromRaw<TranscriptSidebarVisibility>);
    r.boolean("hasUpdateService", s.hasUpdateService);
    r.boolean("isFullScreen", s.isFullScreen);
    return r.finish();
}

bool readFocus(const QJsonObject& json, const std::string& where, MenuFocus& f, std::string* error) {
    Reader r(json, where, error);
    r.object("documentFind", [&](const QJsonObject& find, const std::string& inner) {
        MenuFocus::DocumentFind value;
        Reader fields(find, inner, error);
        fields.boolean("canOpen", value.canOpen);
        fields.boolean("canStep", value.canStep);
        // Set even for {}, with the default flags. The Edit menu picks its Find operation by
        // whether this is set, so {} and an absent key give different menus.
        f.documentFind = value;
        return fields.finish();
    });
    r.boolean("mergeReviewEditActions", f.hasMergeReviewEditActions);
    r.boolean("transcriptTagAction", f.hasTranscriptTagAction);
    // An optional cannot be passed to boolean(), and unset differs from false: with no text field,
    // false yields a disabled selectAllItems, unset a disabled selectAllText.
    r.read("selectAll", [&](const QJsonValue& v) { return v.isBool() && (f.selectAll = v.toBool(), true); });
    r.read("saveSnapshotAs", [&](const QJsonValue& v) { return v.isBool() && (f.saveSnapshotAs = v.toBool(), true); });
    r.object("textField", [&](const QJsonObject& field, const std::string& inner) {
        MenuFocus::TextField value;
        Reader fields(field, inner, error);
        fields.boolean("canUndo", value.canUndo);
        fields.boolean("canRedo", value.canRedo);
        fields.boolean("hasSelectedText", value.hasSelectedText);
        fields.boolean("isReadOnly", value.isReadOnly);
        fields.unsignedInteger("lastEditStamp", value.lastEditStamp);
        f.textField = value;
        return fields.finish();
    });
    return r.finish();
}

}  // namespace

std::optional<MenuFixture> MenuFixture::fromJson(const QByteArray& json, std::string* error) {
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        if (error) *error = "the fixture is not a JSON object";
        return std::nullopt;
    }
    MenuFixture fixture;
    // A fresh string, because the readers take a non-empty one to mean that a nested reader has
    // already reported. Old text in the caller's error would hide the real message.
    std::string failure;
    Reader top(document.object(), "", &failure);
    top.object("state", [&](const QJsonObject& state, const std::string& where) {
        return readState(state, where, fixture.state, &failure);
    });
    top.object("focus", [&](const QJsonObject& focus, const std::string& where) {
        return readFocus(focus, where, fixture.focus, &failure);
    });
    // Refuses unknown top-level keys too: {"stat": {}} fails with "stat is not a known field".
    if (!top.finish()) {
        if (error) *error = failure;
        return std::nullopt;
    }
    return fixture;
}

QJsonObject menuOperationJson(const MenuOperation& operation) {
    using enum MenuOperationKind;
    QJsonObject json{{"operation", QString::fromLatin1(rawValue(operation.kind).data(),
                                                       static_cast<qsizetype>(rawValue(operation.kind).size()))}};
    // Arguments are written by kind, so a step back gives {"operation": "stepFrames", "frames":
    // -1} and a zoom gives no "frames" at all. A new kind with an argument needs a case here, or
    // its argument is dropped.
    switch (operation.kind) {
    case openURL:
    case addFavorite:
    case removeFavorite:
    case toggleFolderTranscription:
    case toggleFolderVisualSearch:
    case revealInFileManager:
    case openFolder: json.insert("url", QString::fromStdString(operation.url.string())); break;
    case stepFrames: json.insert("frames", operation.frames); break;
    case adjustPlaybackRate:
    case setPlaybackRate: json.insert("rate", static_cast<double>(operation.rate)); break;
    default: break;
    }
    if (operation.openSource) json.insert("source", QString::fromLatin1(rawValue(*operation.openSource)));
    if (operation.cullingSource)
        for (const auto& [value, raw] : kCullingSources)
            if (value == *operation.cullingSource) json.insert("cullingSource", QString::fromLatin1(raw));
    return json;
}

}  // namespace tovrin
