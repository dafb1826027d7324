/*
 * Builds a BackgroundActivityCenter whose clocks, failure reports and save results all lead back
 * to fixture members. A test moves time by assigning m_wallNow or m_progressNow, then reads
 * m_reports, m_saves or savedJson(). The center's callbacks capture the fixture, so a center must
 * not be used after its fixture is gone. SetUp only names the history path, and writeText creates
 * the parent folder when a test seeds a history.
 */
#pragma once
// A temporary support folder and a centre environment that records what the
// centre reports and saves.

#include "Tovrin/jobs/jobs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tovrin::testing {

inline SystemTime at(double secondsSince2001) { return json::fromSecondsSince2001(secondsSince2001); }

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened yields empty text, not an error.
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class JobsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/tovrin-jobs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_history = m_root / "Tovrin" / "jobs-history.json";
    }
    void TearDown() override {
        // The error_code overload reports a failed removal here instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    BackgroundActivityCenter::Environment environment() {
        BackgroundActivityCenter::Environment env;
        env.wallClock = [this] { return m_wallNow; };
        env.report = [this](const TovrinFailure& failure) { m_reports.push_back(failure); };
        env.didSave = [this](bool written) { m_saves.push_back(written); };
        return env;
    }

    std::unique_ptr<BackgroundActivityCenter> makeCenter(int limit = 50, double intervalSeconds = 2.0,
                                                         SystemTime launch = at(5000)) {
        return std::make_unique<BackgroundActivityCenter>(
            m_history, limit, launch, [this] { return m_progressNow; }, intervalSeconds, environment());
    }

    Json savedJson() const { return json::parse(readText(m_history)); }

    std::filesystem::path m_root;
    std::filesystem::path m_history;
    SystemTime m_wallNow = std::chrono::system_clock::from_time_t(1765000000);
    SystemTime m_progressNow = at(1000);
    std::vector<TovrinFailure> m_reports;
    std::vector<bool> m_saves;
};

}  // namespace tovrin::testing
