/*
 * Turns tag presentations and Moment matches into Json values, leaving the printing to the caller.
 * momentMatchJson nests the result of presentationJson, which in turn builds its tag lists with
 * stringListJson. Missing optional values become null, except the tag presentation, whose key is
 * left out altogether.
 */
#pragma once
// How the commands print what a tagged Moment shows, and a Moment itself:
// {"snippet", "tags", "hasTranscript", "transcriptRows": [{"segmentIndex",
// "snippet", "tags"}], "otherTags", "wholeFileTags"}, highlight markers as
// \u0001 and \u0002; a Moment as {"assetID", "mediaPath", "directoryPath",
// "interval", "evidence", "taggedExtent"} with "tagPresentation" when it has one.
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/tags/user_tag_match_presentation.h"

namespace tovrin::dev {

// Starts from an explicit array because a default Json is null: an empty list must print as [] and
// not as null.
inline Json stringListJson(const auto& strings) {
    Json out = Json::array();
    for (const auto& s : strings) out.push_back(s);
    return out;
}

inline Json presentationJson(const UserTagMatchPresentation& p) {
    // An explicit array again, so a presentation without transcript rows still prints [].
    Json rows = Json::array();
    for (const auto& row : p.transcriptRows)
        rows.push_back({{"segmentIndex", row.segmentIndex}, {"snippet", row.snippet}, {"tags", stringListJson(row.tags)}});
    return Json{{"snippet", p.snippet},           {"tags", stringListJson(p.tags)},
                {"hasTranscript", p.hasTranscript}, {"transcriptRows", std::move(rows)},
                {"otherTags", stringListJson(p.otherTags)}, {"wholeFileTags", stringListJson(p.wholeFileTags)}};
}

inline Json momentMatchJson(const MomentMatch& match) {
    // Keeps a missing text apart from an empty one: the first prints as null, the second as "".
    const auto text = [](const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); };
    // Evidence keeps the order of match.evidence. Each item carries its own asset, paths and
    // interval beside those of the whole match.
    Json evidence = Json::array();
    for (const auto& e : match.evidence)
        evidence.push_back({{"source", json::enumRaw(e.source, kMomentEvidenceSourceNames)},
                            {"assetID", text(e.assetID)},
                            {"mediaPath", e.mediaPath},
                            {"directoryPath", e.directoryPath},
                            {"segmentIndex", e.segmentIndex},
                            {"interval", encodeMomentInterval(e.interval)},
                            {"summary", e.summary},
                            {"rank", e.rank ? Json(*e.rank) : Json(nullptr)}});
    Json out{{"assetID", text(match.assetID)},
             {"mediaPath", match.mediaPath},
             {"directoryPath", match.directoryPath},
             {"interval", encodeMomentInterval(match.interval)},
             {"evidence", std::move(evidence)},
             {"taggedExtent", match.taggedExtent ? encodeUserTagExtent(*match.taggedExtent) : Json(nullptr)}};
    // Added after the object is built, since an initialiser list can't leave a key out. Readers
    // must test for the key rather than for null, unlike taggedExtent.
    if (match.tagPresentation) out["tagPresentation"] = presentationJson(*match.tagPresentation);
    return out;
}

}  // namespace tovrin::dev
