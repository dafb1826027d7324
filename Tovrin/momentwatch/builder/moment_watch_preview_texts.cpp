/*
 * Turns the builder's draft and preview state into display text, and then into JSON. The query
 * decides first whether tag mode applies, which settles the boundary rows and whether any error
 * message can appear. The live preview maps each state kind to one message, or for a result fills
 * in counts, coverage and a few samples. Both are plain values built in one call, and the encoders
 * only translate them without deciding anything further.
 */
#include "Tovrin/momentwatch/builder/moment_watch_preview_texts.h"

#include "Tovrin/search/canonical_search_query.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace tovrin {

namespace {

constexpr const char* kInvalidFieldsMessage = "Enter a number from 0 to 30 seconds in each boundary field.";
constexpr const char* kTagModeExplanation =
    "Tagged Moments keep their exact bounds; Moments found only by transcript terms get this context. Merge gaps are "
    "not applied, and a whole-file match appears once.";
constexpr const char* kMergeGapExplanation = "Merge gap joins nearby hits after before/after context is applied.";

// The last component of a media path, read as a file path ("/m/a.mov/" names a.mov too).
std::string fileName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    // Without a slash the whole path is the name. A path of just "/" gives an empty name, since
    // the loop above keeps its last character.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Gives counts the locale's grouping: 1200 reads "1,200" in US English.
std::string localized(std::int64_t count, const QLocale& locale) {
    return locale.toString(static_cast<qlonglong>(count)).toStdString();
}

MomentWatchLivePreview::Sample sampleOf(const MomentMatch& match, const QLocale& locale) {
    MomentWatchLivePreview::Sample sample;
    sample.title = fileName(match.mediaPath) + " \u00b7 " +
                   locale.toString(match.interval.startSeconds(), 'f', 1).toStdString() + "s";
    if (!match.evidence.empty())
        sample.evidence = momentWatchTextPrefix(match.evidence.front().summary, MomentWatchLivePreview::kEvidenceCharacters);
    return sample;
}

}  // namespace

bool momentWatchBoundariesInTagMode(std::string_view query) {
    try {
        // Failure to compile is an ordinary answer here, because the rule may still be half typed.
        // The section then shows all three rows, as for a transcript rule.
        return compileTranscriptQuery(query).expression.containsTagClause();
    } catch (const MomentWatchQueryCompileError&) {
        return false;
    }
}

MomentWatchBoundarySection MomentWatchBoundarySection::of(const MomentWatchBuilderDraft& draft,
                                                          const std::set<std::string>& invalidPolicyFields) {
    MomentWatchBoundarySection section;
    section.tagMode = momentWatchBoundariesInTagMode(draft.query);
    section.rows = {kMomentWatchContextBeforeLabel, kMomentWatchContextAfterLabel};
    // Returns before the checks below, so tag mode carries neither error message, even when
    // invalidPolicyFields is not empty.
    if (section.tagMode) {
        section.explanation = kTagModeExplanation;
        return section;
    }
    section.rows.push_back(kMomentWatchMergeGapLabel);
    if (!invalidPolicyFields.empty()) section.invalidFieldsMessage = kInvalidFieldsMessage;
    try {
        // Constructed only for the validation its constructor does; the object itself is dropped.
        // This check does not depend on the one above, so both messages can be set at once.
        MomentResultPolicy(draft.contextBeforeSeconds, draft.contextAfterSeconds, draft.mergeGapSeconds);
    } catch (const MomentWatchModelError& error) {
        section.policyErrorMessage = error.what();
    }
    section.explanation = kMergeGapExplanation;
    return section;
}

MomentWatchLivePreview MomentWatchLivePreview::of(const MomentWatchBuilderPreviewState& state, bool boundariesInvalid,
                                                  const QLocale& locale) {
    using State = MomentWatchBuilderPreviewState::Kind;
    MomentWatchLivePreview out;
    // Tested before the state, so invalid boundary fields hide even a finished or failed preview.
    if (boundariesInvalid) {
        out.kind = Kind::correction;
        out.message = "Correct the Moment Boundaries to preview this Watch.";
        return out;
    }
    switch (state.kind) {
    case State::failed:
        out.kind = Kind::failed;
        out.message = state.message;
        return out;
    case State::unavailable:
        out.kind = Kind::unavailable;
        out.message =
            "No selected scope is currently enabled. Saved unavailable scopes are retained but do not contribute "
            "preview results.";
        return out;
    case State::waiting:
        out.kind = Kind::waiting;
        out.message = "Complete the fields above to preview this Watch.";
        return out;
    case State::loading:
        out.kind = Kind::loading;
        out.message = "Calculating exact matches\u2026";
        return out;
    // The only kind that leaves the switch; the others have returned with their message.
    case State::value: break;
    }
    out.kind = Kind::result;
    // A value state without a preview stays a result with empty texts and no samples.
    if (!state.preview) return out;
    const MomentWatchPreview& preview = *state.preview;
    const MomentWatchExactSummary& summary = preview.summary;
    // The count line below is still written in this case, so a result with no Moments shows both
    // lines.
    if (summary.momentCount == 0)
        out.noMatchLine = "No transcript Moments match this rule in the selected available folders.";
    out.countLine = localized(summary.momentCount, locale) + " Moments from " +
                    localized(summary.rawSegmentCount, locale) + " matches in " + localized(summary.fileCount, locale) +
                    " files";
    // With 2 of 3 saved scopes active the line reads "Preview covers 2 of 3 saved scopes". Other
    // coverage kinds leave it unset.
    if (preview.coverage.kind == MomentWatchCoverage::Kind::partial)
        out.coverageLine = "Preview covers " + std::to_string(preview.coverage.active) + " of " +
                           std::to_string(preview.coverage.saved) + " saved scopes; unavailable scopes are excluded.";
    // Stops at whichever comes first, the end of the sample or kSampleCount: five Moments give
    // three samples, two give two.
    for (std::size_t i = 0; i < preview.sample.size() && i < kSampleCount; ++i)
        out.samples.push_back(sampleOf(preview.sample[i], locale));
    return out;
}

const char* momentWatchLivePreviewKindName(MomentWatchLivePreview::Kind kind) {
    using Kind = MomentWatchLivePreview::Kind;
    switch (kind) {
    case Kind::correction: return "correction";
    case Kind::result: return "result";
    case Kind::failed: return "failed";
    case Kind::unavailable: return "unavailable";
    case Kind::waiting: return "waiting";
    case Kind::loading: return "loading";
    }
    return "waiting";
}

// Walks grapheme boundaries, whose positions count UTF-16 units, so a character made of several
// units is kept or dropped whole. For "abc" and a count of 2 the boundaries are 1 and 2, giving
// "ab". A count of 0 gives an empty string.
std::string momentWatchTextPrefix(std::string_view text, std::size_t count) {
    const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, whole);
    std::size_t seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = characters.toNextBoundary();
        // A negative position means the text ran out before count characters were seen, so all of
        // it is returned.
        if (next < 0) return whole.toStdString();
        end = next;
        ++seen;
    }
    return whole.left(end).toStdString();
}

Json encodeMomentWatchBoundarySection(const MomentWatchBoundarySection& section) {
    // An unset text becomes null, so the key is present either way.
    const auto optionalText = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(); };
    return Json{{"tagMode", section.tagMode},
                {"rows", section.rows},
                {"invalidFieldsMessage", optionalText(section.invalidFieldsMessage)},
                {"policyErrorMessage", optionalText(section.policyErrorMessage)},
                {"explanation", section.explanation}};
}

Json encodeMomentWatchLivePreview(const MomentWatchLivePreview& preview) {
    Json out{{"kind", momentWatchLivePreviewKindName(preview.kind)}};
    // The two shapes do not overlap: a result has no "message" key, and the other kinds have
    // nothing besides "kind" and "message".
    if (preview.kind != MomentWatchLivePreview::Kind::result) {
        out["message"] = preview.message;
        return out;
    }
    out["noMatchLine"] = preview.noMatchLine ? Json(*preview.noMatchLine) : Json();
    out["countLine"] = preview.countLine;
    out["coverageLine"] = preview.coverageLine ? Json(*preview.coverageLine) : Json();
    Json samples = Json::array();
    for (const auto& sample : preview.samples)
        samples.push_back(Json{{"title", sample.title}, {"evidence", sample.evidence ? Json(*sample.evidence) : Json()}});
    out["samples"] = std::move(samples);
    return out;
}

}  // namespace tovrin
