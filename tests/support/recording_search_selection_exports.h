#pragma once
// Search selection exports that only record: the status is what the test
// (or a view fixture) sets, every call is kept, and an export starts only
// when told to (startsOnExport).
//
//   auto exports = std::make_shared<test::RecordingSearchSelectionExports>();
//   exports->setStatus({.exporting = true, .progressText = "Exporting 1 of 3…"});
//   view.replaceSelectionBar(exports, &settings);

#include "Tovrin/searchresults/selectionmodel/search_selection_actions.h"

#include <string>
#include <vector>

namespace tovrin::test {

class RecordingSearchSelectionExports final : public SearchSelectionExports {
public:
    struct Export {
        std::vector<SourceClipRanges> selections;
        ClipExportOptions options;
        bool forceAsk = false;
        std::optional<std::string> query;
    };

    SearchExportStatus status() const override { return m_status; }
    void setStatus(SearchExportStatus status) {
        m_status = std::move(status);
        emit statusChanged();
    }
    void exportSelections(const std::vector<SourceClipRanges>& selections, const ClipExportOptions& options,
                          bool forceAsk, const std::optional<std::string>& query) override {
        exports.push_back({selections, options, forceAsk, query});
        if (startsOnExport) {
            SearchExportStatus next = m_status;
            next.exporting = true;
            next.cancelling = false;
            next.outputs.clear();
            next.note.reset();
            setStatus(next);
        }
    }
    // The service takes the request; it stops only when the test says so.
    void cancelExport() override {
        ++cancels;
        if (m_status.exporting) {
            SearchExportStatus next = m_status;
            next.cancelling = true;
            setStatus(next);
        }
    }
    void revealOutputs() override { ++reveals; }
    void cancelMergePreparation() override { ++mergeCancels; }

    bool startsOnExport = true;
    std::vector<Export> exports;
    int cancels = 0;
    int reveals = 0;
    int mergeCancels = 0;

private:
    SearchExportStatus m_status;
};

}  // namespace tovrin::test
