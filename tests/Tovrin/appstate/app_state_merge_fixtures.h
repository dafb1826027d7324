#pragma once
// Stand-ins the merge review and preparation cases build a state over: an
// export service that is busy or refuses on request and a catalogue whose
// measurements answer when the case releases them.

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/merge/merge_export_calls.h"
#include "Tovrin/files/file_catalog_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <set>
#include <sstream>
#include <system_error>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::test {

// A composition without its drawn identifiers: each occurrence as
// "whole:URL@0-20", "range:URL@1-2" or "still:URL", then the options,
// forceAsk and query.
inline std::vector<std::string> compositionLabels(const MediaComposition& composition) {
    std::vector<std::string> labels;
    auto seconds = [](double s) {
        std::ostringstream text;
        // Default stream formatting drops trailing zeros, so 20.0 reads "20" and 1.5 reads "1.5";
        // the expected labels rely on this.
        text << s;
        return text.str();
    };
    for (const auto& occurrence : composition.occurrences) {
        const auto* source = composition.source(occurrence);
        // An occurrence whose source is not found is labelled "?", so the comparison fails with a
        // readable text instead of a null dereference.
        const std::string url = source ? source->url : "?";
        using Kind = MediaComposition::Content::Kind;
        const auto& range = occurrence.content.range;
        switch (occurrence.content.kind) {
        case Kind::still: labels.push_back("still:" + url); break;
        case Kind::wholeFile: labels.push_back("whole:" + url + "@" + seconds(range.start) + "-" + seconds(range.end)); break;
        case Kind::interval: labels.push_back("range:" + url + "@" + seconds(range.start) + "-" + seconds(range.end)); break;
        }
    }
    const ClipExportOptions& o = composition.options;
    labels.push_back("options:" + std::string(o.mode == ClipExportMode::original ? "original" : "webPlayback") + "," +
                     seconds(o.paddingSeconds) + "," + (o.writesSidecar ? "sidecar" : "noSidecar") + "," +
                     (o.stripsIdentifyingMetadata ? "strip" : "keep"));
    labels.push_back(std::string("forceAsk:") + (composition.forceAsk ? "true" : "false"));
    labels.push_back("query:" + composition.query.value_or("none"));
    return labels;
}

// Answers what the case sets; every question is logged.
class FakeMergeExports final : public MergeExportCalls {
public:
    bool running = false;
    bool starts = true;
    std::optional<std::string> note;
    std::vector<std::string> log;
    // Copies, so a case can still inspect a composition after the state has dropped the review it
    // came from.
    std::vector<MediaComposition> started;

    bool isExportRunning(const ClipExportService&) override {
        log.push_back("isExportRunning");
        return running;
    }
    bool runComposition(ClipExportService&, const MediaComposition& composition) override {
        log.push_back("runComposition");
        started.push_back(composition);
        return starts;
    }
    std::optional<std::string> lastNote(const ClipExportService&) override {
        log.push_back("lastNote");
        return note;
    }
    std::vector<std::vector<SourceClipRanges>> selections;
    std::vector<std::optional<std::string>> queries;
    bool exportSelections(ClipExportService&, const std::vector<SourceClipRanges>& ranges, const ClipExportOptions&,
                          bool, const std::optional<std::string>& query) override {
        log.push_back("exportSelections");
        selections.push_back(ranges);
        queries.push_back(query);
        return starts;
    }
};

// Each measurement waits until the case releases its file's name with a length.
class HeldMeasurements final : public FileCataloging {
public:
    std::future<FolderSnapshot> listFolder(const std::filesystem::path& folder) override {
        std::promise<FolderSnapshot> none;
        // The error is stored in the shared state that the future keeps alive, so the local
        // promise may go; get() throws at once and nobody waits.
        none.set_exception(std::make_exception_ptr(std::system_error(ENOENT, std::generic_category(), folder)));
        return none.get_future();
    }
    std::future<LiveFolderSnapshot> folderSnapshot(const std::filesystem::path&) override {
        std::promise<LiveFolderSnapshot> none;
        none.set_exception(std::make_exception_ptr(std::runtime_error("not listed here")));
        return none.get_future();
    }
    std::future<FileItem> enrichMetadata(FileItem item, std::stop_token) override {
        std::lock_guard lock(m_mutex);
        // The name has to be copied here, before the next line moves the item into the held entry.
        m_calls.push_back(item.displayName);
        m_held.push_back({std::move(item), {}});
        return m_held.back().promise.get_future();
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Every held measurement of that name answers with the length.
    void release(const std::string& name, std::optional<double> seconds) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (it->item.displayName != name) {
                ++it;
                continue;
            }
            // Starts from the item as it was asked about, so fields not set below, such as its URL
            // and availability, come back unchanged.
            FileItem done = it->item;
            done.metadataState = MetadataLoadState::enriched;
            done.durationSeconds = seconds;
            done.fileSize = 1234;
            it->promise.set_value(std::move(done));
            // erase returns the next entry, so the walk goes on and a second entry of the same
            // name is answered too. A name that is not held changes nothing.
            it = m_held.erase(it);
        }
    }
    void releaseAll() {
        std::vector<std::string> names;
        {
            // The lock covers just the copying of names. release takes the same non-recursive
            // mutex, so calling it from inside this scope would deadlock.
            std::lock_guard lock(m_mutex);
            for (const Held& held : m_held) names.push_back(held.item.displayName);
        }
        // With a name held twice, the first call answers both entries and the second finds none
        // left.
        for (const std::string& name : names) release(name, std::nullopt);
    }

private:
    struct Held {
        FileItem item;
        std::promise<FileItem> promise;
    };
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::list<Held> m_held;
};

}  // namespace tovrin::test
