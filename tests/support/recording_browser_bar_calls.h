/*
 * Turns each bar call into one JSON entry through note(), appends it to a vector the caller owns,
 * then repeats the call with the same arguments on the forward target if there is one. The entry
 * is in place before the target runs, so it is there even if the target throws, and any call the
 * target makes back through this recorder lands after it.
 */
#pragma once
// The selection action bar's and the tag filter bar's calls of the state as
// tools and tests see them: each recorded as {"call": "prepareMerge",
// ...details}, then handed on to `forward` when one is given (the state's
// own calls), so a case can both see and feel them.
//
//   std::vector<Json> calls;
//   bar->setCalls(std::make_shared<test::RecordingBrowserBarCalls>(calls));

#include "Tovrin/browsercontent/browser_bar_calls.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <memory>
#include <vector>

namespace tovrin::test {

class RecordingBrowserBarCalls final : public BrowserBarCalls {
public:
    // calls is kept by reference and must outlive this object. Without forward the bar's calls
    // have no effect beyond their entries.
    explicit RecordingBrowserBarCalls(std::vector<Json>& calls, std::shared_ptr<BrowserBarCalls> forward = nullptr)
        : m_calls(calls), m_forward(std::move(forward)) {}

    void activateSelectedItem() override {
        note("activateSelectedItem");
        if (m_forward) m_forward->activateSelectedItem();
    }
    void transcribeItems(const std::vector<FileItem>& items) override {
        note("transcribeItems", {{"items", names(items)}});
        if (m_forward) m_forward->transcribeItems(items);
    }
    void prepareMerge(const std::vector<FileItem>& items, bool forceAsk) override {
        // Two items shown as "a" and "b" with forceAsk set give {"call": "prepareMerge", "items":
        // ["a", "b"], "forceAsk": true}.
        note("prepareMerge", {{"items", names(items)}, {"forceAsk", forceAsk}});
        if (m_forward) m_forward->prepareMerge(items, forceAsk);
    }
    void cancelMergePreparation() override {
        note("cancelMergePreparation");
        if (m_forward) m_forward->cancelMergePreparation();
    }
    void requestBatchMoveToTrash() override {
        note("requestBatchMoveToTrash");
        if (m_forward) m_forward->requestBatchMoveToTrash();
    }
    void clearSelection() override {
        note("clearSelection");
        if (m_forward) m_forward->clearSelection();
    }
    void setLastErrorMessage(const std::string& message) override {
        note("setLastErrorMessage", {{"message", message}});
        if (m_forward) m_forward->setLastErrorMessage(message);
    }
    void prioritizeSelectedEnrichment(std::size_t limit) override {
        note("prioritizeSelectedEnrichment", {{"limit", limit}});
        if (m_forward) m_forward->prioritizeSelectedEnrichment(limit);
    }
    void showTaggedMoments() override {
        note("showTaggedMoments");
        if (m_forward) m_forward->showTaggedMoments();
    }
    void showTaggedFiles() override {
        note("showTaggedFiles");
        if (m_forward) m_forward->showTaggedFiles();
    }
    void toggleBrowserTagFilter(const Uuid& tagID) override {
        note("toggleBrowserTagFilter", {{"tag", tagID.string()}});
        if (m_forward) m_forward->toggleBrowserTagFilter(tagID);
    }
    void clearTagFilter() override {
        note("clearTagFilter");
        if (m_forward) m_forward->clearTagFilter();
    }

private:
    // Only display names are kept, so two files of the same name in different folders look alike
    // in an entry. Starting from Json::array() makes an empty selection [] and not null.
    static Json names(const std::vector<FileItem>& items) {
        Json list = Json::array();
        for (const FileItem& item : items) list.push_back(item.displayName);
        return list;
    }
    // Details are merged beside "call" at the top level, not nested. A detail named "call" would
    // replace the method's name, so no override may use that key.
    void note(const char* call, Json details = Json::object()) {
        Json entry = {{"call", call}};
        for (auto& [key, value] : details.items()) entry[key] = value;
        m_calls.push_back(std::move(entry));
    }
    std::vector<Json>& m_calls;
    std::shared_ptr<BrowserBarCalls> m_forward;
};

}  // namespace tovrin::test
