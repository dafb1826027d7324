#pragma once
// Tests of tovrin-dev commands run as built in a scratch folder, with the
// JSON files they read written there.
//
//   class ExportCommandTest : public test::ToolScratchTest {};
//   const auto result = run({"export", "name", "--window", write("window.json", window)});

#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tovrin::test {

class ToolScratchTest : public ::testing::Test {
protected:
    ToolResult run(const std::vector<std::string>& args) { return runTovrinDev(args, {}, m_folder.path()); }

    // The value pretty-printed into the named file; answers its path.
    std::string write(const std::string& name, const Json& value) {
        const auto path = m_folder / name;
        std::ofstream(path) << json::encodePretty(value);
        return path.string();
    }

    TempFolder m_folder;
};

}  // namespace tovrin::test
