// The background enrichment as `appstate run` drives it: enrichment calls
// the script's catalogue holds back and answers in hand-out order, and the
// virtual clock (--clock virtual) the state's delays run on, moved by advance.
// Each operation lets the state's work settle before it answers: every call
// handed out is held or answered and back on the main thread.
//
//   {"call": "holdEnrichment"}
//   {"call": "loadFolder", "arguments": {"url": "/tmp/t/Large"}}   // 200 items: the run waits 0.35 s
//   {"call": "advance", "arguments": {"milliseconds": 350}}        // four calls handed out
//   {"call": "releaseEnrichment", "arguments": {"count": 1}}       // one answered, the fifth handed out
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "app_state_script.h"
#include "command_registry.h"
#include "script_listings.h"

#include <QCoreApplication>

namespace tovrin::dev {

// While holding is off the call goes to the base class unchanged. While it is on, the item, the
// stop token and an empty promise join the queue, and the caller gets a future that becomes ready
// only once releaseEnrichment answers that entry.
std::future<FileItem> ScriptListings::enrichMetadata(FileItem item, std::stop_token stop) {
    std::unique_lock lock(m_enrichmentMutex);
    if (!m_holdingEnrichment) {
        // The base call runs without the mutex, so a slow enrichment cannot block holdEnrichment
        // or the held count.
        lock.unlock();
        return HeldListingCatalog::enrichMetadata(std::move(item), std::move(stop));
    }
    m_heldEnrichment.push_back({std::move(item), std::move(stop), {}});
    // The future is taken under the same lock as the push, before a release can move the entry
    // out. Moving the promise later keeps its shared state, so this future stays valid.
    return m_heldEnrichment.back().answer.get_future();
}

// Only calls that arrive from now on are held; those already passed to the base class run on.
// Entries already queued stay when this is called again.
void ScriptListings::holdEnrichment() {
    std::lock_guard lock(m_enrichmentMutex);
    m_holdingEnrichment = true;
}

// Entries leave the queue under the lock and are answered after it is released. With five held and
// a count of 2, the first two are answered and three remain; a count above the queue's length
// answers what there is. With all set, the given count is ignored.
std::vector<std::filesystem::path> ScriptListings::releaseEnrichment(std::size_t count, bool all) {
    std::vector<HeldEnrichment> released;
    {
        std::lock_guard lock(m_enrichmentMutex);
        if (all) {
            // Holding ends in the same locked section that counts the queue, so no call can slip
            // in between and stay held with nobody to release it.
            m_holdingEnrichment = false;
            count = m_heldEnrichment.size();
        }
        for (std::size_t i = 0; i < count && !m_heldEnrichment.empty(); ++i) {
            released.push_back(std::move(m_heldEnrichment.front()));
            m_heldEnrichment.pop_front();
        }
    }
    std::vector<std::filesystem::path> ids;
    for (HeldEnrichment& call : released) {
        ids.push_back(call.item.id);
        try {
            // The get() blocks until the base class has answered, so the calls finish one after
            // another in queue order. A failure goes into the waiting future and does not stop the
            // remaining entries.
            call.answer.set_value(HeldListingCatalog::enrichMetadata(call.item, call.stop).get());
        } catch (...) {
            call.answer.set_exception(std::current_exception());
        }
    }
    return ids;
}

std::size_t ScriptListings::heldEnrichmentCount() const {
    std::lock_guard lock(m_enrichmentMutex);
    return m_heldEnrichment.size();
}

namespace enrichment_operations {

// settle and report both come through here, so each operation of this family fails with this
// message when the script has no catalogue.
ScriptListings& listings(const AppStateScript& s) {
    if (!s.listings) throw CommandError("this state lists through no script catalogue");
    return *s.listings;
}

// Until every call handed out is held by the catalogue or answered and back.
void settle(const AppStateScript& s) {
    const auto settled = [&] {
        // Held calls count as outstanding too. With four handed out and one answered but not yet
        // back, 4 stands against 3 and the wait goes on; once it is back, 3 equals 3.
        return s.state.browser().enrichmentWorkOutstanding() == listings(s).heldEnrichmentCount() &&
               !s.state.browser().isRunningLivePass();
    };
    // Handling events after the first match can run queued work that hands out further calls, so
    // the condition is checked a second time.
    for (int round = 0; round < 2; ++round) {
        if (!s.waitUntil(settled)) throw CommandError("the enrichment did not settle");
        QCoreApplication::processEvents();
    }
}

Json report(const AppStateScript& s) {
    Json out = {{"isEnrichingMetadata", s.state.browserListing().isEnrichingMetadata()},
                {"held", listings(s).heldEnrichmentCount()},
                {"lastEnrichmentFinishResorted", s.state.browser().lastEnrichmentFinishResorted()}};
    if (s.clock) out["virtualMilliseconds"] = std::chrono::duration<double, std::milli>(s.clock->now()).count();
    return out;
}

TOVRIN_APPSTATE_OPERATION("holdEnrichment", "The catalogue's enrichment calls wait until releaseEnrichment",
                          [](AppStateScript& s, const Json&) {
                              listings(s).holdEnrichment();
                              return report(s);
                          });

TOVRIN_APPSTATE_OPERATION(
    "releaseEnrichment",
    "{\"count\": N} or {} for all (and stop holding): the first held calls answered in hand-out order; their ids",
    [](AppStateScript& s, const Json& arguments) {
        const bool all = !arguments.contains("count");
        std::size_t count = 0;
        if (!all) {
            const Json& given = arguments.at("count");
            // Zero is allowed and answers nothing. A negative number must be refused before the
            // cast to std::size_t, which would turn -1 into a huge count.
            if (!given.is_number_integer() || given.get<std::int64_t>() < 0) throw CommandError("\"count\" is a count", 2);
            count = std::size_t(given.get<std::int64_t>());
        }
        // Calls still on their way must reach the queue before the release counts it. The second
        // settle lets calls that take the freed places arrive, so the report includes them.
        settle(s);
        Json answered = Json::array();
        for (const auto& id : listings(s).releaseEnrichment(count, all)) answered.push_back(id.string());
        settle(s);
        Json out = report(s);
        out["answered"] = std::move(answered);
        return out;
    });

TOVRIN_APPSTATE_OPERATION("advance", "{\"milliseconds\": N}: the virtual clock moved on (--clock virtual), the state settled",
                          [](AppStateScript& s, const Json& arguments) {
                              if (!s.clock) throw CommandError("advance needs --clock virtual", 2);
                              // A missing value becomes null and fails the number check just as a
                              // string does; zero and fractions pass.
                              const Json given = arguments.value("milliseconds", Json());
                              if (!given.is_number() || given.get<double>() < 0)
                                  throw CommandError("\"milliseconds\" is a duration, not negative", 2);
                              // Work already under way comes to rest first, so a delay it starts
                              // is measured from the time before the move.
                              settle(s);
                              // The cast to nanoseconds keeps fractions of a millisecond: 0.5
                              // becomes 500000 ns.
                              s.clock->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::duration<double, std::milli>(given.get<double>())));
                              settle(s);
                              return report(s);
                          });

TOVRIN_APPSTATE_OPERATION(
    "settleEnrichment", "Wait until every enrichment call handed out is held or answered; the listing's enriched items",
    [](AppStateScript& s, const Json&) {
        settle(s);
        Json enriched = Json::array();
        for (const FileItem& item : s.state.browserListing().folderSnapshot().items)
            if (item.metadataState == MetadataLoadState::enriched)
                enriched.push_back({{"name", item.displayName},
                                    {"fileSize", item.fileSize ? Json(*item.fileSize) : Json()},
                                    {"durationSeconds", item.durationSeconds ? Json(*item.durationSeconds) : Json()}});
        Json out = report(s);
        out["enriched"] = std::move(enriched);
        return out;
    });

}  // namespace enrichment_operations
}  // namespace tovrin::dev
