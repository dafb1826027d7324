#pragma once
// A tiny sentence encoder made at test time with libtorch's own C++ API, so no
// test needs downloaded weights: forward(input_ids, attention_mask) looks each
// id up in a table, mixes it with a fixed matrix and adds half the masked mean
// of the mixed rows (so every token sees its context). The parameters follow
// the formulas below, so a test can compute the expected output by hand.
//
// libtorch cannot share a process with Tovrin's Qt 6 code (see
// Tovrin/torchscript/torchscript_runtime.h), so the model is made, and its
// forward timed for baselines, by the tool tovrin-tiny-torchscript-model.
//
//   writeTinyTorchScriptModel(folder / "model.pt", 32, 4);

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/tool_runner.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin::test {

inline float tinyTableValue(std::int64_t token, std::int64_t component) {
    return static_cast<float>(std::sin(0.7 * static_cast<double>(token) + 1.3 * static_cast<double>(component) + 0.1));
}

inline float tinyMixValue(std::int64_t row, std::int64_t column) {
    return static_cast<float>((row == column ? 1.0 : 0.0) +
                              0.25 * std::cos(3.0 * static_cast<double>(row) + static_cast<double>(column)));
}

inline std::string tinyModelTool() { return std::string(TOVRIN_BINARY_DIR) + "/bin/tovrin-tiny-torchscript-model"; }

inline std::string runTinyModelTool(const std::vector<std::string>& args) {
    std::string command = shellQuote(tinyModelTool());
    for (const auto& arg : args) command += " " + shellQuote(arg);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed");
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (::pclose(pipe) != 0) throw std::runtime_error("tovrin-tiny-torchscript-model failed: " + command);
    return out;
}

// table[vocabularySize][width], mix[width][width]. Made once per process for
// each size (the tool takes a second or more to start) and copied to file.
inline void writeTinyTorchScriptModel(const std::filesystem::path& file, std::int64_t vocabularySize, std::int64_t width) {
    static std::mutex mutex;
    static std::map<std::pair<std::int64_t, std::int64_t>, std::unique_ptr<TempFolder>> made;
    std::lock_guard lock(mutex);
    auto& folder = made[{vocabularySize, width}];
    if (!folder) {
        auto fresh = std::make_unique<TempFolder>();
        runTinyModelTool({"write", (fresh->path() / "model.pt").string(), std::to_string(vocabularySize), std::to_string(width)});
        folder = std::move(fresh);
    }
    std::filesystem::copy_file(folder->path() / "model.pt", file, std::filesystem::copy_options::overwrite_existing);
}

// What the tiny model returns for ids, computed in double without libtorch:
// one row of width values per id.
inline std::vector<std::vector<double>> tinyModelOutput(const std::vector<std::int64_t>& ids, std::int64_t width) {
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::vector<double>> rows;
    std::vector<double> context(w, 0.0);
    for (const auto id : ids) {
        std::vector<double> row(w, 0.0);
        for (std::size_t c = 0; c < w; ++c)
            for (std::size_t r = 0; r < w; ++r)
                row[c] += static_cast<double>(tinyTableValue(id, static_cast<std::int64_t>(r))) *
                          static_cast<double>(tinyMixValue(static_cast<std::int64_t>(r), static_cast<std::int64_t>(c)));
        for (std::size_t c = 0; c < w; ++c) context[c] += row[c];
        rows.push_back(std::move(row));
    }
    for (auto& row : rows)
        for (std::size_t c = 0; c < w; ++c) row[c] += 0.5 * context[c] / static_cast<double>(ids.size());
    return rows;
}

// A module's forward called straight through libtorch `repeats` times on ids
// (mask of ones): {"p50_ms", "p95_ms"} of those calls.
inline Json timeDirectForward(const std::filesystem::path& model, int repeats, const std::vector<std::int64_t>& ids) {
    std::vector<std::string> args = {"time-forward", model.string(), std::to_string(repeats)};
    for (const auto id : ids) args.push_back(std::to_string(id));
    return Json::parse(runTinyModelTool(args));
}

}  // namespace tovrin::test
