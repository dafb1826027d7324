/*
 * Fills in what a composition's sources contain by probing them through two replaceable functions,
 * one for stills and one for timed media. Results are gathered by source id first and copied into
 * a new composition at the end, so the input stays untouched and an error leaves no half-filled
 * result.
 */
#include "Tovrin/mergerender/composition_source_preparation.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/mergerender/composition_image_source.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/merge_source_summaries.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <map>

namespace tovrin {

MergeMediaProbe defaultMergeMediaProbe() {
    // The stop token is ignored here; prepareCompositionSources notices a stop request once this
    // probe has returned.
    return [](const std::string& url, std::stop_token) {
        // A file gone since it was chosen is named as gone.
        requireSourceFile(url);
        return MergeSourceSummaries::shared().summary(url);
    };
}

MergeStillProbe defaultMergeStillProbe() {
    return [](const std::string& url, std::stop_token stop) {
        // The path is captured by value, so the work holds its own string and does not depend on
        // the caller's reference.
        return BlockingFrameworkWork::media().run(std::move(stop), [url] { return stillImagePixelSize(url); });
    };
}

std::pair<std::int64_t, std::int64_t> stillImagePixelSize(const std::string& path) {
    const auto probed = CompositionImageSource::probe(path);
    const auto size = orientedPixelSize(probed.properties);
    if (!size || size->width < 1 || size->height < 1)
        throw ClipExportFailure(ClipExportError::imageUnreadable(clipExportFileName(path)));
    return {size->width, size->height};
}

MediaComposition prepareCompositionSources(const MediaComposition& composition, std::stop_token stop,
                                           const MergeMediaProbe& mediaProbe, const MergeStillProbe& stillProbe) {
    std::map<Uuid, MergeSourceSummary> summaries;
    for (const auto& source : composition.referencedSources()) {
        checkCancellation(stop);
        if (source.kind == MediaKind::image) {
            const auto [width, height] = stillProbe(source.url, stop);
            summaries[source.id] = {true, false, {static_cast<double>(width), static_cast<double>(height)}};
        } else {
            summaries[source.id] = mediaProbe(source.url, stop);
        }
    }
    // Catches a stop requested during the last probe, which the check at the top of the loop can
    // no longer see.
    checkCancellation(stop);
    MediaComposition prepared = composition;
    for (auto& source : prepared.sources)
        if (const auto found = summaries.find(source.id); found != summaries.end()) source.capabilities = found->second;
    return prepared;
}

}  // namespace tovrin
