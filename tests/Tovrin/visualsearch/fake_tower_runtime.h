/*
 * Hands out modules that share one runtime's state, so a test can swap the answer or read what was
 * loaded and run while the code under test holds the modules. Loading records the bytes and gives
 * the module its own copy; each forward then records its inputs and uses the answer in force at
 * that moment. One mutex guards the answer and both records. The runtime must outlive its modules,
 * which refer back to it.
 */
#pragma once
// A TorchScript runtime for provider tests that need no libtorch: each loaded
// "program" is its bytes, and forward answers through a function the test
// sets (by default 512 values that depend on the program and the input).
#include "Tovrin/torchscript/torchscript_runtime.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

namespace tovrin::test {

class FakeTowerRuntime final : public TorchScriptRuntime {
public:
    using Answer = std::function<TorchScriptOutputs(const std::string& program, const std::vector<TorchScriptTensor>& inputs)>;

    // The seed is the program's length plus the sum of all input values: "ab" with inputs 1 and 2
    // gives 5, and element i is sin(0.005 + i). Programs of equal length therefore answer alike,
    // and the result is not scaled to unit length.
    static TorchScriptOutputs vectorFor(const std::string& program, const std::vector<TorchScriptTensor>& inputs) {
        double seed = double(program.size());
        for (const auto& input : inputs)
            std::visit([&seed](const auto& values) { seed += std::accumulate(values.begin(), values.end(), 0.0); }, input.values);
        std::vector<float> values(512);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(std::sin(seed * 0.001 + double(i)));
        return {{TorchScriptTensor{{1, 512}, std::move(values)}}, 0};
    }

    std::unique_ptr<TorchScriptModule> load(std::string_view bytes) override {
        std::lock_guard lock(m_mutex);
        m_loads.emplace_back(bytes);
        return std::make_unique<Module>(*this, std::string(bytes));
    }

    void setAnswer(Answer answer) {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
    }
    std::vector<std::string> loads() const {
        std::lock_guard lock(m_mutex);
        return m_loads;
    }
    // Every forward's inputs, in order (the probe at load included).
    std::vector<std::vector<TorchScriptTensor>> forwards() const {
        std::lock_guard lock(m_mutex);
        return m_forwards;
    }

private:
    struct Module final : TorchScriptModule {
        Module(FakeTowerRuntime& runtime, std::string program) : runtime(runtime), program(std::move(program)) {}
        TorchScriptTensor forward(const std::vector<TorchScriptTensor>& inputs) override {
            return forwardOutputs(inputs).tensors.at(0);
        }
        TorchScriptOutputs forwardOutputs(const std::vector<TorchScriptTensor>& inputs) override {
            // The answer is copied under the lock and called after it is released, so it may
            // itself call setAnswer, loads or forwards without a deadlock.
            Answer answer;
            {
                std::lock_guard lock(runtime.m_mutex);
                runtime.m_forwards.push_back(inputs);
                answer = runtime.m_answer;
            }
            return answer(program, inputs);
        }
        FakeTowerRuntime& runtime;
        std::string program;
    };

    mutable std::mutex m_mutex;
    Answer m_answer = vectorFor;
    std::vector<std::string> m_loads;
    std::vector<std::vector<TorchScriptTensor>> m_forwards;
};

}  // namespace tovrin::test
