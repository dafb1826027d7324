#pragma once
// What the clip export service tests share: a manual clock with timers the
// test fires, a scripted export that stops at named steps, a recording
// file manager, bounded waits on the main thread's events, per-folder output rules
// held in memory, and a fixture of the service's surroundings.

#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/transcripts/output_rule_storing.h"
#include "Tovrin/transcripts/transcript_for_export.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace tovrin::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the main thread's events until done() holds; false when the bound passed first.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = eventWait()) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left <= 0ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, static_cast<int>(left.count()));
    }
    return true;
}

// Waits (running events) until the task has returned; a helper thread posts the news.
inline bool waitForTask(const TaskHandle& task) {
    auto done = std::make_shared<bool>(false);
    std::thread waiter([task, done] {
        task.wait();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { *done = true; }, Qt::QueuedConnection);
    });
    const bool finished = pumpUntil([&] { return *done; });
    if (!finished) task.cancel();
    waiter.join();
    return finished;
}

// The continuous clock and the timers of the service, moved only by the test.
class ManualTimers {
public:
    using Duration = std::chrono::nanoseconds;

    ClipExportServiceEnvironment environment() {
        ClipExportServiceEnvironment environment;
        environment.now = [this] { return m_now; };
        environment.wallClock = [] { return SystemTime(std::chrono::seconds(1'760'000'000)); };
        environment.schedule = [this](Duration delay, std::function<void()> call) {
            auto withdrawn = std::make_shared<bool>(false);
            m_requested.push_back(delay);
            m_pending.push_back({m_now + delay, delay, std::move(call), withdrawn});
            return std::function<void()>([withdrawn] { *withdrawn = true; });
        };
        return environment;
    }

    Duration now() const { return m_now; }
    // Every delay asked for so far, in order.
    const std::vector<Duration>& delays() const { return m_requested; }
    std::size_t pendingCount() const {
        std::size_t n = 0;
        for (const auto& timer : m_pending) n += !*timer.withdrawn;
        return n;
    }

    // Moves the clock on, firing each timer due on the way at its own time.
    void advance(Duration by) {
        const Duration target = m_now + by;
        for (;;) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
                if (it->due <= target && (next == m_pending.end() || it->due < next->due)) next = it;
            if (next == m_pending.end()) break;
            auto timer = std::move(*next);
            m_pending.erase(next);
            m_now = timer.due;
            if (!*timer.withdrawn) timer.call();
        }
        m_now = target;
    }

private:
    struct Timer {
        Duration due;
        Duration delay;
        std::function<void()> call;
        std::shared_ptr<bool> withdrawn;
    };
    Duration m_now{std::chrono::hours(1)};
    std::vector<Timer> m_pending;
    std::vector<Duration> m_requested;
};

// Steps the export thread stops at until the test lets it on; each arrival is
// posted to the main thread, so a test waiting for it keeps serving the
// export's calls.
class ScriptedSteps {
public:
    void hold(const std::string& step) {
        std::lock_guard lock(m_mutex);
        m_held.insert(step);
    }
    void release(const std::string& step) {
        {
            std::lock_guard lock(m_mutex);
            m_held.erase(step);
        }
        m_changed.notify_all();
    }
    void releaseAll() {
        {
            std::lock_guard lock(m_mutex);
            m_held.clear();
        }
        m_changed.notify_all();
    }
    // On the export thread.
    void reach(const std::string& step) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this, step] { m_arrived.insert(step); }, Qt::QueuedConnection);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_held.count(step); });
    }
    // On the main thread: forget the arrivals so far (each case of a table starts afresh).
    void forgetArrivals() { m_arrived.clear(); }
    // On the main thread.
    bool waitFor(const std::string& step) {
        return pumpUntil([&] { return m_arrived.count(step) > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::string> m_held;      // guarded by m_mutex
    std::set<std::string> m_arrived;   // main thread
};

class RecordingFileManager final : public FileManagerActioning {
public:
    mutable std::vector<std::vector<QUrl>> reveals;
    bool fails = false;
    void reveal(const std::vector<QUrl>& urls) const override {
        reveals.push_back(urls);
        if (fails) throw FileManagerActionError(FileManagerActionError::Kind::unavailable);
    }
    void openFolder(const QUrl&) const override {}
};

// Removal fails for every path whose name contains the marker.
class RefusingRemoval final : public FileOperations {
public:
    explicit RefusingRemoval(std::string marker) : m_marker(std::move(marker)) {}
    std::error_code remove(const fs::path& path) const override {
        if (path.filename().string().find(m_marker) != std::string::npos)
            return std::make_error_code(std::errc::operation_not_permitted);
        return FileOperations::remove(path);
    }

private:
    std::string m_marker;
};

inline void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every name in the folder, hidden ones included.
inline std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class MemoryOutputRules final : public OutputRuleStoring {
public:
    void saveOutputRule(const std::string& directoryPath, const std::string& outputType, const std::string& mode,
                        const std::optional<std::string>& destinationPath) override {
        std::lock_guard lock(m_mutex);
        m_rows[directoryPath].push_back({outputType, mode, destinationPath});
    }
    void deleteOutputRule(const std::string&, const std::string&) override {}
    void deleteOutputRules(const std::string& directoryPath) override {
        std::lock_guard lock(m_mutex);
        m_rows.erase(directoryPath);
    }
    std::vector<OutputRuleRow> outputRules(const std::string& directoryPath) const override {
        std::lock_guard lock(m_mutex);
        const auto it = m_rows.find(directoryPath);
        return it == m_rows.end() ? std::vector<OutputRuleRow>{} : it->second;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<OutputRuleRow>> m_rows;
};

// The service's surroundings every export fixture here needs: a scratch
// folder, a real launcher and jobs centre on a fixed clock, output
// destinations over the rules in memory, hooks that write real sidecars, and
// a teardown that lets every held step go and waits for the started tasks
// while the fixture's members are still alive. A fixture makes the service.
class ExportServiceTest : public ::testing::Test {
protected:
    ExportServiceTest() {
        hooks.writeSidecar = [](const TranscriptDocument& document, const std::string& output, std::stop_token) {
            ExportTranscriptSidecars::writeSidecar(document, output);
        };
        jobs = std::make_shared<BackgroundActivityCenter>(
            std::nullopt, 50, SystemTime(std::chrono::seconds(1'760'000'000)),
            [] { return SystemTime(std::chrono::seconds(1'760'000'000)); }, 0.0);
        outputs = std::make_unique<OutputDestinationService>(launcher, [this] { return storeAvailable ? rules : nullptr; });
    }

    void TearDown() override {
        steps.releaseAll();
        for (const auto& task : tasks) EXPECT_TRUE(waitForTask(task));
        service.reset();
    }

    bool settled() {
        return pumpUntil([&] { return !service->isExporting(); });
    }

    // Starts the export and waits for its settlement; the job it made, or none when refused.
    std::optional<Uuid> run(std::optional<TaskHandle> task) {
        if (!task) return std::nullopt;
        tasks.push_back(*task);
        const Uuid id = *service->activeOperationID();
        EXPECT_TRUE(waitForTask(*task));
        EXPECT_TRUE(settled());
        return id;
    }

    const BackgroundActivityRecord& job(const Uuid& id) {
        for (const auto& record : jobs->records())
            if (record.id == id) return record;
        throw std::runtime_error("no job");
    }

    TempFolder tmp;
    TaskLauncher launcher{6};
    ScriptedSteps steps;
    std::shared_ptr<MemoryOutputRules> rules = std::make_shared<MemoryOutputRules>();
    bool storeAvailable = true;
    ClipExportBoundaryHooks hooks;
    std::shared_ptr<BackgroundActivityCenter> jobs;
    std::unique_ptr<OutputDestinationService> outputs;
    std::vector<TaskHandle> tasks;
    std::unique_ptr<ClipExportService> service;
};

}  // namespace tovrin::test
