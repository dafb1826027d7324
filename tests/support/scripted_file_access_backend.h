#pragma once
// A file access backend whose answers a test or a tool scripts per file:
// the availability a probe gives, how long a preparation takes on a virtual
// clock, and how it ends (readable, a failure reason, or never). Files not
// scripted are local.
//
//   auto backend = std::make_shared<test::ScriptedFileAccessBackend>();
//   backend->script("/Cloud/a.mov", {.availability = FileAvailabilityState::cloudOnly(std::nullopt),
//                                    .delay = 500ms});
//   FileAccessCoordinator access(backend);
//   ...                                   // a preparation starts
//   backend->advance(500ms);              // it ends readable; the file is local from then on
//
// The JSON form (`tovrin-dev appstate run --access-script FILE`), keyed by path:
//   {"/Cloud/a.mov": {"availability": "cloudOnly", "provider": "Dropbox", "delayMilliseconds": 500,
//                     "outcome": "success" | "offline" | "permissionDenied" | "corrupt" | "missing"
//                                | "cancelled" | "providerError" | "noAnswer", "message": "..."}}
//
// Main thread only (the coordinator's thread).

#include "Tovrin/browser/file_access_backend.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin::test {

class ScriptedFileAccessBackend final : public FileAccessBackend {
public:
    struct Script {
        FileAvailabilityState availability = FileAvailabilityState::local();
        std::chrono::milliseconds delay{0};
        std::optional<FileAvailabilityFailureReason> failure;  // none: the preparation succeeds
        bool answers = true;                                   // false: it never ends by itself
    };

    void script(const std::filesystem::path& url, Script script) {
        m_scripts.insert_or_assign(FileAccessCoordinator::pathKey(url), std::move(script));
    }

    // The JSON form above; std::invalid_argument names what it cannot read.
    void scriptFromJson(const Json& scripts) {
        if (!scripts.is_object()) throw std::invalid_argument("the access script is an object keyed by path");
        for (const auto& [path, entry] : scripts.items()) {
            Script script;
            const std::string availability = entry.value("availability", "local");
            std::optional<CloudProviderIdentity> provider;
            if (entry.contains("provider")) provider = CloudProviderIdentity::named(entry.at("provider").get<std::string>());
            if (availability == "local") script.availability = FileAvailabilityState::local();
            else if (availability == "unknown") script.availability = FileAvailabilityState::unknown();
            else if (availability == "cloudOnly") script.availability = FileAvailabilityState::cloudOnly(provider);
            else if (availability == "retrieving") script.availability = FileAvailabilityState::retrieving(provider);
            else if (const auto reason = reasonNamed(availability, entry.value("message", "")))
                script.availability = FileAvailabilityState::unavailable(*reason);
            else throw std::invalid_argument(path + ": no availability \"" + availability + "\"");
            script.delay = std::chrono::milliseconds(entry.value("delayMilliseconds", 0));
            const std::string outcome = entry.value("outcome", "success");
            if (outcome == "noAnswer") script.answers = false;
            else if (outcome != "success") {
                script.failure = reasonNamed(outcome, entry.value("message", ""));
                if (!script.failure) throw std::invalid_argument(path + ": no outcome \"" + outcome + "\"");
            }
            this->script(path, std::move(script));
        }
    }

    FileAvailabilityState availability(const std::filesystem::path& url) override {
        const auto found = m_scripts.find(FileAccessCoordinator::pathKey(url));
        return found == m_scripts.end() ? FileAvailabilityState::local() : found->second.availability;
    }

    void prepareForReading(const std::filesystem::path& url, std::stop_token stop, Completion done) override {
        log.push_back("prepare " + url.string());
        const auto found = m_scripts.find(FileAccessCoordinator::pathKey(url));
        const Script script = found == m_scripts.end() ? Script{} : found->second;
        m_reads.push_back({url, m_now + script.delay, std::move(stop), std::move(done), script});
        advance(std::chrono::milliseconds(0));
    }

    void cancelPreparation(const std::filesystem::path& url) override {
        log.push_back("cancel " + url.string());
        const auto found = std::find_if(m_reads.begin(), m_reads.end(), [&](const Read& r) { return r.url == url; });
        if (found == m_reads.end()) return;
        Completion done = std::move(found->done);
        m_reads.erase(found);
        done(FileAccessCancelled{});
    }

    // Moves the virtual clock on; every read due by then ends as scripted (a
    // stopped one cancelled; one scripted never to answer stays).
    void advance(std::chrono::milliseconds by) {
        m_now += by;
        for (;;) {
            const auto due = std::find_if(m_reads.begin(), m_reads.end(), [&](const Read& read) {
                return read.stop.stop_requested() || (read.script.answers && read.deadline <= m_now);
            });
            if (due == m_reads.end()) return;
            Read read = std::move(*due);
            m_reads.erase(due);
            if (read.stop.stop_requested()) {
                read.done(FileAccessCancelled{});
            } else if (read.script.failure) {
                read.done(FileAccessError{*read.script.failure, read.url});
            } else {
                // Downloaded: the file is on this computer from now on.
                m_scripts[FileAccessCoordinator::pathKey(read.url)].availability = FileAvailabilityState::local();
                read.done(read.url);
            }
        }
    }

    std::chrono::milliseconds now() const { return m_now; }
    std::size_t pendingReads() const { return m_reads.size(); }
    // "prepare PATH" and "cancel PATH", in order.
    std::vector<std::string> log;

    static std::optional<FileAvailabilityFailureReason> reasonNamed(const std::string& name, const std::string& message) {
        using Kind = FileAvailabilityFailureReason::Kind;
        if (name == "offline") return FileAvailabilityFailureReason::of(Kind::offline);
        if (name == "permissionDenied") return FileAvailabilityFailureReason::of(Kind::permissionDenied);
        if (name == "corrupt") return FileAvailabilityFailureReason::of(Kind::corrupt);
        if (name == "missing") return FileAvailabilityFailureReason::of(Kind::missing);
        if (name == "cancelled") return FileAvailabilityFailureReason::of(Kind::cancelled);
        if (name == "providerError") return FileAvailabilityFailureReason::providerError(message);
        return std::nullopt;
    }

private:
    struct Read {
        std::filesystem::path url;
        std::chrono::milliseconds deadline;
        std::stop_token stop;
        Completion done;
        Script script;
    };
    std::map<std::string, Script> m_scripts;
    std::vector<Read> m_reads;
    std::chrono::milliseconds m_now{0};
};

}  // namespace tovrin::test
