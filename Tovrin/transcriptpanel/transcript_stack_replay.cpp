/*
 * Replays scripted steps against the transcript stack and reports the outcome as JSON, so that a
 * run can be compared step by step. Each JSON step goes to apply, which checks its shape, then
 * drives the sidebar model, the stack or a scripted tag controller, and throws when the step is
 * malformed. State gathers in the replay between steps: statuses by canonical path, the retry flag
 * and count, the last published spans and the last save. A describe call writes that state into a
 * record and clears the parts that report one-time events.
 */
#include "Tovrin/transcriptpanel/transcript_stack_replay.h"

#include <cmath>
#include <stdexcept>

namespace tovrin {
namespace {

// Being noreturn, it lets value-returning functions such as scriptedAnswer end on this call
// without a return after it.
[[noreturn]] void malformedStackStep(std::size_t step, const std::string& why) {
    throw std::invalid_argument("step " + std::to_string(step) + ": " + why);
}

// A missing field reads as null, so it fails the number check with the same message as a field of
// the wrong type.
double numberField(const Json& object, const char* name, std::size_t at) {
    const Json value = object.value(name, Json());
    if (!value.is_number()) malformedStackStep(at, std::string(name) + " must be a number");
    return value.get<double>();
}

// A tag controller that answers as the script says, at once.
class ScriptedMomentEditController final : public MomentEditTagController {
public:
    // The scripted outcomes of a change. Apart from ok, each maps to one of UserTagController's
    // message constants.
    enum class Answer { ok = 1, busy, verifyFails, noSource, changeFails };
    explicit ScriptedMomentEditController(Answer answer) : m_answer(answer) {}

    std::optional<std::string> errorMessage() const override { return m_message; }
    // Records the request before choosing the answer, so a refused change still shows what was
    // asked. It calls done before returning, which the saveMoment step depends on.
    void replaceMomentRange(const std::filesystem::path& url, std::set<Uuid> tagIDs, const MomentInterval& range,
                            const MomentInterval& newRange, const std::string& actionName,
                            UserTagController::EditDone done) override {
        Json tags = Json::array();
        // The ids come from a set, so they are listed in set order without duplicates, whatever
        // order the step gave them in.
        for (const Uuid& id : tagIDs) tags.push_back(id.string());
        m_asked = Json{{"file", url.string()},
                       {"tagIDs", tags},
                       {"old", {range.startSeconds(), range.endSeconds()}},
                       {"new", {newRange.startSeconds(), newRange.endSeconds()}},
                       {"actionName", actionName}};
        switch (m_answer) {
        case Answer::ok: m_message.reset(); break;
        case Answer::busy: m_message = UserTagController::kBusyChangeMessage; break;
        case Answer::verifyFails: m_message = UserTagController::kStorageUnreadableChangeMessage; break;
        case Answer::noSource: m_message = UserTagController::kStaleChangeMessage; break;
        case Answer::changeFails: m_message = UserTagController::kChangeFailedMessage; break;
        }
        // Success is simply the absence of a message, which is why the ok case has to clear
        // m_message.
        if (done) done(!m_message.has_value());
    }
    // Stays null until replaceMomentRange is called, which tells a save that never reached the
    // controller from one that was refused.
    const Json& asked() const { return m_asked; }

private:
    Answer m_answer;
    std::optional<std::string> m_message;
    Json m_asked;
};

// An empty result means the save runs with no controller at all; an unknown name throws instead.
std::optional<ScriptedMomentEditController::Answer> scriptedAnswer(const std::string& name, std::size_t at) {
    using Answer = ScriptedMomentEditController::Answer;
    if (name == "absent") return std::nullopt;
    if (name == "ok") return Answer::ok;
    if (name == "busy") return Answer::busy;
    if (name == "verifyFails") return Answer::verifyFails;
    if (name == "noSource") return Answer::noSource;
    if (name == "changeFails") return Answer::changeFails;
    malformedStackStep(at, "unknown controller " + name);
}

// Only "partial" needs more than its kind: {"kind":"partial","finalizedThrough":30,"duration":120}
// is complete, and leaving out either number throws. A failureCode may be absent, but when present
// it must be text, so null is rejected.
TranscriptStatus scriptedStatus(const Json& value, std::size_t at) {
    const std::string kind = value["kind"].get<std::string>();
    if (kind == "partial") {
        TranscriptSummary summary;
        summary.completionState = TranscriptCompletion::State::partial;
        summary.finalizedThroughSeconds = numberField(value, "finalizedThrough", at);
        summary.durationSeconds = numberField(value, "duration", at);
        if (value.contains("failureCode")) {
            if (!value["failureCode"].is_string()) malformedStackStep(at, "failureCode is a text");
            summary.failureCode = value["failureCode"].get<std::string>();
        }
        return TranscriptStatus::partial(std::move(summary));
    }
    if (kind == "transcribed") return TranscriptStatus::transcribed({});
    if (kind == "queued") return TranscriptStatus::queued();
    if (kind == "transcribing") return TranscriptStatus::transcribing();
    if (kind == "failed") return TranscriptStatus::failed(value.value("reason", std::string()));
    malformedStackStep(at, "unknown transcript status " + kind);
}

// No spans give an empty array, not null, so a published empty selection differs from nothing
// having been published.
Json spansJson(const std::vector<ClipSelectionSpan>& spans) {
    Json list = Json::array();
    for (const ClipSelectionSpan& span : spans)
        list.push_back({{"start", span.range.start}, {"end", span.range.end}, {"text", span.text}});
    return list;
}

}  // namespace

// Each publication overwrites the one before, so describe sees only the latest. The callback holds
// this, so the replay has to stay in place while m_stack can still publish.
TranscriptStackReplay::TranscriptStackReplay(TranscriptSidebarModel& model, std::filesystem::path folder)
    : m_model(model), m_folder(std::move(folder)), m_stack(model) {
    m_stack.setOnSelectionSpans([this](const std::vector<ClipSelectionSpan>& spans) { m_published = spansJson(spans); });
}

TranscriptStackReplay::~TranscriptStackReplay() = default;

// Returns false when the step holds none of the known keys, leaving it untouched for the caller.
// The first matching key wins: a step with both "retry" and "padding" only retries.
bool TranscriptStackReplay::apply(const Json& step, std::size_t at) {
    if (step.contains("transcriptStatus")) {
        const Json& value = step["transcriptStatus"];
        if (!value.is_object() || !value.value("file", Json()).is_string() || !value.contains("kind"))
            malformedStackStep(at, "transcriptStatus takes {\"file\":…,\"kind\":…}");
        // Keyed by canonical path because the banner looks the status up under the model's
        // canonicalMediaPath.
        const std::string path = canonicalMediaPathOf(m_folder / value["file"].get<std::string>());
        // A null kind forgets the file's status; a text kind replaces any earlier one.
        if (value["kind"].is_null()) m_statusByPath.erase(path);
        else if (value["kind"].is_string()) m_statusByPath.insert_or_assign(path, scriptedStatus(value, at));
        else malformedStackStep(at, "a status kind is a text or null");
    } else if (step.contains("retryRemaining")) {
        if (!step["retryRemaining"].is_boolean()) malformedStackStep(at, "retryRemaining takes true or false");
        m_hasRetry = step["retryRemaining"].get<bool>();
    } else if (step.contains("retry")) {
        // The button is there only on a banner that offers it.
        const auto banner = transcriptPartialBanner(m_model.canonicalMediaPath(), m_statusByPath, m_hasRetry);
        if (banner && banner->offersRetry) ++m_retried;
    } else if (step.contains("clipExports")) {
        if (!step["clipExports"].is_boolean()) malformedStackStep(at, "clipExports takes true or false");
        m_stack.setClipExports(step["clipExports"].get<bool>());
    } else if (step.contains("padding")) {
        const Json& value = step["padding"];
        // The type test must come first, since the value is read as a double only once it is known
        // to be a number.
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0)
            malformedStackStep(at, "padding takes seconds, 0 or more");
        m_stack.setPaddingSeconds(value.get<double>());
    } else if (step.contains("mediaDuration")) {
        if (!step["mediaDuration"].is_number()) malformedStackStep(at, "mediaDuration takes seconds");
        m_stack.setMediaDuration(step["mediaDuration"].get<double>());
    } else if (step.contains("select")) {
        if (!step["select"].is_array()) malformedStackStep(at, "select takes the segment indexes");
        // Every index is checked before the interaction changes, so a malformed list leaves the
        // selection as it was. Duplicates collapse: [2, 2, 5] selects two rows.
        std::set<std::int64_t> ids;
        for (const Json& id : step["select"]) {
            if (!id.is_number_integer()) malformedStackStep(at, "a selected index is an integer");
            ids.insert(id.get<std::int64_t>());
        }
        m_model.interaction().setSelectedSegmentIDs(std::move(ids));
    } else if (step.contains("clearSelection")) {
        // Clear is on the bar, which shows only with clip export and a selection.
        if (m_stack.summary()) m_stack.clearSelection();
    } else if (step.contains("appear")) {
        m_stack.appeared();
    } else if (step.contains("disappear")) {
        m_stack.disappeared(nullptr);
    } else if (step.contains("saveMoment")) {
        const Json& value = step["saveMoment"];
        if (!value.is_object()) malformedStackStep(at, "saveMoment takes an object");
        // Without a "controller" field the save succeeds as "ok"; "absent" has to be asked for by
        // name.
        const auto answer = scriptedAnswer(value.value("controller", std::string("ok")), at);
        const Json range = value.value("range", Json());
        if (!range.is_array() || range.size() != 2 || !range[0].is_number() || !range[1].is_number())
            malformedStackStep(at, "range takes [start, end]");
        // The old range must form a valid Moment here, while the edited start and end below are
        // passed on as plain numbers for saveMomentEdit to judge.
        const auto interval = MomentInterval::ifValid(range[0].get<double>(), range[1].get<double>());
        if (!interval) malformedStackStep(at, "range is not a Moment");
        MomentEditRequest request;
        // With no media loaded, a placeholder file name in the folder keeps the request complete.
        request.url = m_model.mediaURL().value_or(m_folder / "untitled.mov");
        request.range = *interval;
        // A step without tagIDs gets one fixed tag, while an explicit empty list stays empty.
        const Json tags = value.value("tagIDs", Json::array({"7d1a8b52-0c4e-4f0b-9a57-2f4c1f0e9b10"}));
        if (!tags.is_array()) malformedStackStep(at, "tagIDs takes a list");
        for (const Json& tag : tags) {
            if (!tag.is_string()) malformedStackStep(at, "a tag id is a text");
            request.tagIDs.push_back(tag.get<std::string>());
        }
        const double start = numberField(value, "start", at), end = numberField(value, "end", at);
        std::unique_ptr<ScriptedMomentEditController> controller;
        if (answer) controller = std::make_unique<ScriptedMomentEditController>(*answer);
        // Optional so that a refusal (false) can be told from no answer. The callback writes to
        // this local, so the answer must arrive before saveMomentEdit returns; otherwise the step
        // is rejected.
        std::optional<bool> saved;
        saveMomentEdit(controller.get(), request, start, end, [&saved](bool answered) { saved = answered; });
        if (!saved) malformedStackStep(at, "the save did not answer");
        const std::optional<std::string> message = controller ? controller->errorMessage() : std::nullopt;
        // The change is null both without a controller and when the controller was never asked, as
        // when the save settles beforehand.
        m_save = Json{{"answer", *saved},
                      {"message", message ? Json(*message) : Json(nullptr)},
                      {"change", controller && !controller->asked().is_null() ? controller->asked() : Json(nullptr)}};
    } else {
        return false;
    }
    return true;
}

// Spans and save are reported once: a second call with no step between gives null for both. The
// banner and summary are worked out afresh on each call, and retried keeps counting across the
// whole replay.
void TranscriptStackReplay::describe(Json& record) {
    const auto banner = transcriptPartialBanner(m_model.canonicalMediaPath(), m_statusByPath, m_hasRetry);
    record["banner"] = banner ? Json{{"progress", banner->progress},
                                     {"errorCode", banner->errorCode},
                                     {"retry", banner->offersRetry}}
                              : Json(nullptr);
    const auto summary = m_stack.summary();
    record["summary"] = summary ? Json{{"title", summary->title}, {"detail", summary->detail}} : Json(nullptr);
    record["spans"] = m_published ? *m_published : Json(nullptr);
    record["retried"] = m_retried;
    record["save"] = m_save ? *m_save : Json(nullptr);
    m_published.reset();
    m_save.reset();
}

}  // namespace tovrin
