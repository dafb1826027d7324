// tovrin-tiny-torchscript-model write OUT VOCABULARY_SIZE WIDTH
// tovrin-tiny-torchscript-model time-forward MODEL REPEATS ID...
// The tiny encoder of tiny_torchscript_model.h, made with libtorch's C++ API,
// and a baseline: the module's forward called straight through libtorch.

#include "tests/support/torchscript/tiny_torchscript_model.h"

#include <ATen/Parallel.h>
#include <torch/script.h>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace {

using tovrin::test::tinyMixValue;
using tovrin::test::tinyTableValue;

// Fills both tensors from the formulas that tinyModelOutput also uses, so the saved module and the
// expected values a test computes agree up to float rounding. The accessors write straight into
// the tensors' own memory.
int write(const std::string& file, std::int64_t vocabularySize, std::int64_t width) {
    torch::Tensor table = torch::empty({vocabularySize, width}, torch::kFloat);
    torch::Tensor mix = torch::empty({width, width}, torch::kFloat);
    auto t = table.accessor<float, 2>();
    auto m = mix.accessor<float, 2>();
    for (std::int64_t v = 0; v < vocabularySize; ++v)
        for (std::int64_t d = 0; d < width; ++d) t[v][d] = tinyTableValue(v, d);
    for (std::int64_t r = 0; r < width; ++r)
        for (std::int64_t c = 0; c < width; ++c) m[r][c] = tinyMixValue(r, c);

    torch::jit::Module module("TinySentenceEncoder");
    // The last argument says the tensor is not a buffer. Both must be registered before define,
    // which compiles the script and resolves self.table and self.mix against the module.
    module.register_parameter("table", table, false);
    module.register_parameter("mix", mix, false);
    // For ids of shape {1, n}, mixed is {1, n, width} and context {1, 1, width}: the mean over
    // unmasked rows only, broadcast back to every row. The last mask factor zeroes the padded rows
    // again.
    module.define(R"(
def forward(self, input_ids, attention_mask):
    mask = attention_mask.unsqueeze(-1).float()
    mixed = torch.matmul(torch.embedding(self.table, input_ids), self.mix) * mask
    context = mixed.sum(1, keepdim=True) / mask.sum(1, keepdim=True)
    return (mixed + 0.5 * context) * mask
)");
    module.save(file);
    return 0;
}

int timeForward(const std::string& file, int repeats, std::vector<std::int64_t> ids) {
    at::set_num_threads(2);  // as the runner does
    // libtorch accepts this only before any inter-op work has started, so it stays ahead of the
    // load.
    at::set_num_interop_threads(1);
    torch::jit::Module module = torch::jit::load(file, torch::kCPU);
    module.eval();
    c10::InferenceMode inference;
    const auto n = static_cast<std::int64_t>(ids.size());
    // from_blob does not copy: input reads the memory of ids, which must stay alive and unresized
    // through the last forward.
    const torch::Tensor input = torch::from_blob(ids.data(), {1, n}, torch::kInt64);
    const torch::Tensor mask = torch::ones({1, n}, torch::kInt64);
    module.forward({input, mask});  // warm-up
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const torch::Tensor out = module.forward({input, mask}).toTensor().contiguous();
        // Reading one value through a volatile keeps the result in use inside the timed span.
        volatile float sink = out.data_ptr<float>()[0];
        (void)sink;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    // The index is truncated, without interpolation: 20 samples give p50 at 9 (from 9.5) and p95
    // at 18 (from 18.05).
    const auto at = [&](double p) { return ms[static_cast<std::size_t>(p * static_cast<double>(ms.size() - 1))]; };
    // timeDirectForward parses the whole standard output as one JSON value, so nothing else may be
    // printed there.
    std::cout << tovrin::Json{{"p50_ms", at(0.5)}, {"p95_ms", at(0.95)}}.dump() << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "write") return write(args[1], std::stoll(args[2]), std::stoll(args[3]));
        // At least one id is required; with none, control falls through to the usage text and
        // status 2.
        if (args.size() >= 4 && args[0] == "time-forward") {
            std::vector<std::int64_t> ids;
            for (std::size_t i = 3; i < args.size(); ++i) ids.push_back(std::stoll(args[i]));
            return timeForward(args[1], std::stoi(args[2]), std::move(ids));
        }
    } catch (const std::exception& e) {
        // Numbers that stoll or stoi reject end here too, and runTinyModelTool turns the nonzero
        // status into an exception.
        std::cerr << "tovrin-tiny-torchscript-model: " << e.what() << '\n';
        return 1;
    }
    std::cerr << "usage: tovrin-tiny-torchscript-model write OUT VOCABULARY_SIZE WIDTH | time-forward MODEL REPEATS ID...\n";
    return 2;
}
