// tovrin-dev video: the playback progress store on a support folder, and
// replays of the video open timeline (on a fake clock) and of the source
// asset cache.
//
//   tovrin-dev video progress record clip.mov --position 812.4 --duration 3600 --support DIR --flush
//   tovrin-dev video progress soak clip.mov --writes 100 --support DIR     # one JSON line per write
//   printf 'begin browser true\ntick 0.25\nmark ready\n' | tovrin-dev video timeline
//   printf 'open a.mov\nopen b.mov\nopen a.mov\n' | tovrin-dev video assets
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/core/core.h"
#include "Tovrin/mediaviewers/video_open_timeline.h"
#include "Tovrin/mediaviewers/video_playback_progress_store.h"
#include "Tovrin/mediaviewers/video_source_assets.h"

#include "TovrinIntelligenceCore/foundation/json_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace tovrin::dev {
namespace {

using Store = VideoPlaybackProgressStore;

// The store of --support DIR, with every failure it reports kept for the
// output and handed to the reporter (the log line, and the journal of
// --journal DIR, by default the support folder).
class ProgressSession {
public:
    explicit ProgressSession(const Arguments& a)
        : m_support(std::filesystem::absolute(a.required("support"))),
          m_journal(std::make_shared<DiagnosticJournal>(
              DiagnosticJournal::fileIn(a.value("journal") ? std::filesystem::absolute(*a.value("journal")) : m_support))) {
        ensureCoreApplication();  // the debounced write waits on the event loop
        TovrinDiagnosticRouter::shared().attach(m_journal);
        Store::Services services;
        services.report = [this](const TovrinFailure& failure) {
            m_failures.push_back(failure);
            reportFailure(failure, TovrinErrorArea::media);
        };
        m_store = std::make_unique<Store>(Store::InFolder{m_support}, Store::Configuration{}, std::move(services));
    }
    ~ProgressSession() {
        m_store.reset();
        m_journal->drain();
        TovrinDiagnosticRouter::shared().attach(nullptr);
    }
    ProgressSession(const ProgressSession&) = delete;
    ProgressSession& operator=(const ProgressSession&) = delete;

    Store& store() { return *m_store; }

    // --flush writes now; --wait lets the debounced write happen.
    void settle(const Arguments& a) {
        if (a.has("flush")) m_store->flush();
        if (a.has("wait"))
            while (m_store->hasPendingWrite()) awaitEvents();
    }

    Json stateJson() const {
        Json records = Json::array();
        for (const auto& record : m_store->records()) records.push_back(Store::encodeRecord(record));
        Json failures = Json::array();
        for (const auto& failure : m_failures) failures.push_back(encodeFailure(failure));
        return {{"file", m_store->fileURL()->string()},
                {"records", std::move(records)},
                {"isDirty", m_store->isDirty()},
                {"hasPendingWrite", m_store->hasPendingWrite()},
                {"durableWriteCount", m_store->durableWriteCount()},
                {"failures", std::move(failures)},
                {"journal", m_journal->fileURL() ? Json(m_journal->fileURL()->string()) : Json(nullptr)}};
    }

    // Prints the state with extra members; a write that failed ends the
    // command with its message after the output.
    int print(Json extra = Json::object()) {
        Json out = stateJson();
        for (auto& [key, value] : extra.items()) out[key] = value;
        printJson(out);
        if (!m_failures.empty()) {
            const auto& failure = m_failures.back();
            throw CommandError(failure.presentation.title + ": " + failure.presentation.message + " Code: " +
                               rawValue(failure.code));
        }
        return 0;
    }

    std::size_t failureCount() const { return m_failures.size(); }

private:
    std::filesystem::path m_support;
    std::shared_ptr<DiagnosticJournal> m_journal;
    std::vector<TovrinFailure> m_failures;
    std::unique_ptr<Store> m_store;
};

Json identityJson(const std::optional<Store::FileIdentity>& identity) {
    if (!identity) return nullptr;
    return {{"url", identity->url},
            {"bookmark", identity->bookmark ? Json(json::encodeBase64(*identity->bookmark)) : Json(nullptr)},
            {"fileSize", identity->fileSize},
            {"modificationDate", json::encodeDate2001(identity->modificationDate)},
            {"creationDate", json::encodeDate2001(identity->creationDate)}};
}

Store::FileIdentity requiredIdentity(const std::string& file) {
    auto identity = Store::fileIdentity(file);
    if (!identity) throw CommandError(file + " is not a regular file whose status can be read");
    return std::move(*identity);
}

SystemTime updatedAt(const Arguments& a) {
    if (const auto at = a.optionalDouble("at")) return json::fromSecondsSince2001(*at);
    return std::chrono::system_clock::now();
}

double requiredDouble(const Arguments& a, const char* name) {
    const auto value = a.optionalDouble(name);
    if (!value) throw CommandError(std::string("--") + name + " is required");
    return *value;
}

const std::vector<std::string> kProgressFlags{"flush", "wait"};

TOVRIN_DEV_COMMAND("video progress identity", "The file identity of FILE (path, locator, size and dates), or null", {}, [](Arguments& a) {
    const auto& file = a.positional(1, "video progress identity FILE --support DIR")[0];
    printJson({{"identity", identityJson(Store::fileIdentity(file))}});
    return 0;
});

TOVRIN_DEV_COMMAND("video progress record",
                   "Record a position: FILE --position S --duration D [--at SECONDS_SINCE_2001] [--flush|--wait] --support DIR",
                   kProgressFlags, [](Arguments& a) {
                       const auto& file = a.positional(1, "video progress record FILE --position S --duration D")[0];
                       const double position = requiredDouble(a, "position");
                       const double duration = requiredDouble(a, "duration");
                       ProgressSession session(a);
                       session.store().recordPosition(requiredIdentity(file), updatedAt(a), position, duration);
                       session.settle(a);
                       return session.print();
                   });

TOVRIN_DEV_COMMAND("video progress resume", "The resume position of FILE, or null [--flush|--wait] --support DIR",
                   kProgressFlags, [](Arguments& a) {
                       const auto& file = a.positional(1, "video progress resume FILE --support DIR")[0];
                       ProgressSession session(a);
                       const auto position = session.store().resumePosition(requiredIdentity(file));
                       session.settle(a);
                       return session.print({{"resumePosition", position ? Json(*position) : Json(nullptr)}});
                   });

TOVRIN_DEV_COMMAND("video progress forget", "Forget every record of FILE's path [--flush|--wait] --support DIR",
                   kProgressFlags, [](Arguments& a) {
                       const auto& file = a.positional(1, "video progress forget FILE --support DIR")[0];
                       ProgressSession session(a);
                       session.store().forget(file);
                       session.settle(a);
                       return session.print();
                   });

TOVRIN_DEV_COMMAND("video progress flush", "Write what is unsaved (a fresh store has nothing) --support DIR", {},
                   [](Arguments& a) {
                       ProgressSession session(a);
                       session.store().flush();
                       return session.print();
                   });

TOVRIN_DEV_COMMAND("video progress list", "The records in order, isDirty and durableWriteCount --support DIR", {},
                   [](Arguments& a) {
                       ProgressSession session(a);
                       return session.print();
                   });

TOVRIN_DEV_COMMAND("video progress soak",
                   "Record a new position of FILE and flush, N times, one JSON line per write: --writes N "
                   "[--duration D] --support DIR",
                   {}, [](Arguments& a) {
                       const auto& file = a.positional(1, "video progress soak FILE --writes N --support DIR")[0];
                       const auto writes = a.requiredInt("writes");
                       const double duration = a.optionalDouble("duration").value_or(86400);
                       const double first = 10;
                       // Every position must stay worth keeping, or the record would be removed instead.
                       if (writes < 0 || !std::isfinite(duration) || first + double(writes) >= duration * 0.9)
                           throw CommandError("--writes must be 0 or more and end well before --duration");
                       ProgressSession session(a);
                       const auto identity = requiredIdentity(file);
                       for (std::int64_t i = 1; i <= writes; ++i) {
                           const double position = first + double(i);
                           session.store().recordPosition(identity, std::chrono::system_clock::now(), position, duration);
                           session.store().flush();
                           if (session.failureCount() > 0) return session.print();
                           // Printed only once the write is on disk, so a reader that sees it knows it is there.
                           std::cout << json::encodeCompact({{"write", i},
                                                             {"positionSeconds", position},
                                                             {"durableWriteCount", session.store().durableWriteCount()}})
                                     << std::endl;
                       }
                       return 0;
                   });

// The lines of --script FILE, else of standard input; blank lines and "#" comments skipped.
std::vector<std::pair<int, std::string>> scriptLines(const Arguments& a) {
    std::ifstream file;
    if (const auto script = a.value("script")) {
        file.open(*script);
        if (!file) throw CommandError("cannot read " + *script);
    }
    std::istream& in = a.value("script") ? static_cast<std::istream&>(file) : std::cin;
    std::vector<std::pair<int, std::string>> lines;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const auto last = line.find_last_not_of(" \t\r");
        lines.emplace_back(number, line.substr(first, last - first + 1));
    }
    return lines;
}

// The first word and the rest of the line after one space.
std::pair<std::string, std::string> splitCommand(const std::string& line) {
    const auto space = line.find(' ');
    if (space == std::string::npos) return {line, {}};
    return {line.substr(0, space), line.substr(space + 1)};
}

void printLine(const Json& value) { std::cout << json::encodeCompact(value) << std::endl; }

bool parseAutoplay(const std::string& text) {
    if (text == "true" || text == "yes" || text == "1") return true;
    if (text == "false" || text == "no" || text == "0") return false;
    throw CommandError("AUTOPLAY must be true or false, not \"" + text + "\"");
}

TOVRIN_DEV_COMMAND("video timeline",
                   "Replay begin ROUTE AUTOPLAY, mark STAGE, finish OUTCOME and tick SECONDS lines on a fake clock "
                   "(standard input or --script FILE)",
                   {}, [](Arguments& a) {
                       std::chrono::nanoseconds now{0};
                       VideoOpenTimeline timeline([&now] { return now; });
                       for (const auto& [number, line] : scriptLines(a)) {
                           const auto [command, rest] = splitCommand(line);
                           try {
                               if (command == "begin") {
                                   const auto [route, autoplay] = splitCommand(rest);
                                   if (route.empty() || autoplay.empty()) throw CommandError("usage: begin ROUTE AUTOPLAY");
                                   timeline.begin(route, parseAutoplay(autoplay));
                               } else if (command == "mark") {
                                   const auto stage = VideoOpenTimeline::stageFromRaw(rest);
                                   if (!stage) throw CommandError("unknown stage \"" + rest + "\"");
                                   timeline.markReached(*stage);
                               } else if (command == "finish") {
                                   if (rest.empty()) throw CommandError("usage: finish OUTCOME");
                                   timeline.finish(rest);
                               } else if (command == "tick") {
                                   std::size_t used = 0;
                                   const double seconds = std::stod(rest, &used);
                                   if (used != rest.size() || !std::isfinite(seconds) || seconds < 0)
                                       throw CommandError("tick needs a finite number of seconds, 0 or more");
                                   now += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::duration<double>(seconds));
                               } else {
                                   throw CommandError("unknown command \"" + command + "\"");
                               }
                           } catch (const std::invalid_argument&) {
                               throw CommandError("line " + std::to_string(number) + ": tick needs a number of seconds");
                           } catch (const std::out_of_range&) {
                               throw CommandError("line " + std::to_string(number) + ": tick needs a number of seconds");
                           } catch (const CommandError& error) {
                               throw CommandError("line " + std::to_string(number) + ": " + error.what());
                           }
                           printLine({{"line", line},
                                      {"latestRecordJSON", timeline.latestRecordJSON()},
                                      {"records", timeline.finishedRecords().size()}});
                       }
                       return 0;
                   });

// touch(1): the file's times set to now, made empty when missing.
void touchFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) throw CommandError("cannot touch " + path + ": " + std::strerror(errno));
    const int result = ::futimens(fd, nullptr);
    const int error = errno;
    ::close(fd);
    if (result != 0) throw CommandError("cannot touch " + path + ": " + std::strerror(error));
}

TOVRIN_DEV_COMMAND("video assets",
                   "Replay open PATH, discard PATH and touch PATH lines on the source asset cache (standard input or "
                   "--script FILE)",
                   {}, [](Arguments& a) {
                       VideoSourceAssets assets;
                       // Each asset gets a number when it is made, so a reused one shows its first number.
                       std::map<const VideoSourceAsset*, int> numbers;
                       std::vector<std::shared_ptr<VideoSourceAsset>> made;  // keeps every number's asset alive
                       auto keys = [&] {
                           Json out = Json::array();
                           for (const auto& entry : assets.recent()) out.push_back(entry.url);
                           return out;
                       };
                       for (const auto& [number, line] : scriptLines(a)) {
                           const auto [command, path] = splitCommand(line);
                           if (path.empty() && (command == "open" || command == "discard" || command == "touch"))
                               throw CommandError("line " + std::to_string(number) + ": usage: " + command + " PATH");
                           if (command == "open") {
                               auto asset = assets.asset(path);
                               const auto [entry, isNew] = numbers.emplace(asset.get(), int(numbers.size()) + 1);
                               if (isNew) made.push_back(asset);
                               printLine({{"open", path},
                                          {"reused", assets.lastLookupReused()},
                                          {"asset", entry->second},
                                          {"keys", keys()}});
                           } else if (command == "discard") {
                               assets.discard(path);
                               printLine({{"discard", path}, {"keys", keys()}});
                           } else if (command == "touch") {
                               touchFile(path);
                               printLine({{"touch", path}, {"keys", keys()}});
                           } else {
                               throw CommandError("line " + std::to_string(number) + ": unknown command \"" + command + "\"");
                           }
                       }
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
