#pragma once
// What the tovrin-dev watch tests over real files share: a scratch folder
// with the XDG_* variables unset, the tool's environment, where its
// databases go, a saved watch's JSON, transcripts indexed from plain texts,
// and `watch controller run`.
#include "tests/Tovrin/momentwatch/indexed_texts.h"

#include "Tovrin/transcripts/transcripts.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::test {

class WatchToolTest : public ::testing::Test {
protected:
    TempFolder m_dir;
    ScopedEnvironment m_data{"XDG_DATA_HOME", std::nullopt};
    ScopedEnvironment m_config{"XDG_CONFIG_HOME", std::nullopt};
    std::string m_root = std::filesystem::canonical(m_dir.path()).string();
    std::map<std::string, std::string> m_env = {{"LC_ALL", "C.UTF-8"}, {"HOME", m_root + "/home"}};
    std::string m_transcripts = m_root + "/transcripts.sqlite";
    std::string m_watches = m_root + "/moment-watches.sqlite";
    std::string m_talks = m_root + "/talks";

    // A watch over one folder with no context and no merging.
    static Json definition(const std::string& id, const std::string& name, const std::string& query,
                           const std::string& scope) {
        return {{"schemaVersion", 1},
                {"id", id},
                {"name", name},
                {"scopes", {{{"canonicalDirectoryPath", scope}}}},
                {"rule", {{"schemaVersion", 2}, {"grammarVersion", 1}, {"query", query}}},
                {"resultPolicy",
                 {{"schemaVersion", 1}, {"contextBeforeSeconds", 0}, {"contextAfterSeconds", 0}, {"mergeGapSeconds", 0}}},
                {"createdAt", 10},
                {"updatedAt", 20}};
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(m_dir / name, std::ios::binary) << text;
        return (m_dir / name).string();
    }
    ToolResult run(const std::vector<std::string>& args) const { return runTovrinDev(args, m_env, m_dir.path()); }

    static void index(TranscriptStore& store, const std::string& file, const std::string& folder,
                      const std::vector<std::string>& texts) {
        indexTexts(store, file, folder, texts);
    }
    void index(const std::string& file, const std::string& folder, const std::vector<std::string>& texts) const {
        TranscriptStore store(m_transcripts);
        index(store, file, folder, texts);
    }

    // The controller over m_watches and m_transcripts, with m_talks enabled.
    ToolResult runScript(const Json& steps) const {
        const std::string script = write("steps.json", steps.dump());
        return run({"watch", "controller", "run", "--script", script, "--watches", m_watches, "--transcripts",
                    m_transcripts, "--enabled", m_talks});
    }
    // How many of the journal's events name the code.
    static int mentions(const Json& events, const std::string& code) {
        int count = 0;
        for (const auto& event : events) count += event.dump().find(code) != std::string::npos ? 1 : 0;
        return count;
    }
};

}  // namespace tovrin::test
