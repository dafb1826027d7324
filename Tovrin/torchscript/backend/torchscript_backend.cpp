// The only translation unit that includes libtorch: loading a checked module
// from memory, forward in inference mode, and the runtime's errors as ours.

#include "Tovrin/torchscript/torchscript_runtime.h"

#include <ATen/Parallel.h>
#include <torch/script.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <thread>

namespace tovrin {
namespace {

// CI machines may have two cores; inter-op threads can be set only once, before
// any parallel work, so both are set once per process.
void limitThreads() {
    static std::once_flag once;
    std::call_once(once, [] {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // hardware_concurrency may return 0 when the count is unknown, so cores is raised to at
        // least 1 first: 8 cores give 2 threads, an unknown count gives 1.
        at::set_num_threads(static_cast<int>(std::min(2u, cores)));
        try {
            at::set_num_interop_threads(1);
        } catch (const c10::Error&) {
            // Already fixed by another user of libtorch in this process.
        }
    });
}

// Takes the message without libtorch's C++ backtrace. Being noreturn, it lets the catch blocks of
// forward and load end without a return value.
[[noreturn]] void rethrow(const c10::Error& error) { throw TorchScriptError(error.what_without_backtrace()); }

at::Tensor toTensor(const TorchScriptTensor& input) {
    std::int64_t count = 1;
    // The product starts at 1, so an empty shape stands for a scalar and needs exactly one value;
    // {2, 3} needs 6, and a zero dimension needs none.
    for (const auto n : input.shape) count *= n;
    if (const auto* ints = std::get_if<std::vector<std::int64_t>>(&input.values)) {
        if (static_cast<std::int64_t>(ints->size()) != count) throw TorchScriptError("An input tensor's values do not match its shape.");
        // from_blob only borrows the vector's memory, so clone gives the tensor storage of its
        // own. The const_cast is there for from_blob's signature; the values are only read.
        return torch::from_blob(const_cast<std::int64_t*>(ints->data()), input.shape, torch::kInt64).clone();
    }
    const auto& floats = std::get<std::vector<float>>(input.values);
    if (static_cast<std::int64_t>(floats.size()) != count) throw TorchScriptError("An input tensor's values do not match its shape.");
    return torch::from_blob(const_cast<float*>(floats.data()), input.shape, torch::kFloat).clone();
}

TorchScriptTensor fromTensor(const at::Tensor& tensor) {
    // The copy below walks one flat block, so a transposed or sliced view must first be laid out
    // in row order, or its elements would come out in the wrong places.
    const at::Tensor values = tensor.to(torch::kFloat).contiguous();
    TorchScriptTensor result;
    result.shape.assign(values.sizes().begin(), values.sizes().end());
    const float* data = values.data_ptr<float>();
    result.values = std::vector<float>(data, data + values.numel());
    return result;
}

class LoadedModule final : public TorchScriptModule {
public:
    explicit LoadedModule(torch::jit::Module module) : m_module(std::move(module)) {}

    TorchScriptTensor forward(const std::vector<TorchScriptTensor>& inputs) override {
        try {
            // Inference mode lasts as long as this object, so it stands before the arguments are
            // made and covers both the call and the copy of the result.
            c10::InferenceMode inference;
            std::vector<torch::jit::IValue> arguments;
            arguments.reserve(inputs.size());
            for (const auto& input : inputs) arguments.emplace_back(toTensor(input));
            torch::jit::IValue output = m_module.forward(std::move(arguments));
            if (output.isTuple() && !output.toTupleRef().elements().empty()) output = output.toTupleRef().elements()[0];
            // An empty tuple also ends here. TorchScriptError is not a c10::Error, so it passes
            // the catch below unchanged.
            if (!output.isTensor()) throw TorchScriptError("The model's forward did not return a tensor.");
            return fromTensor(output.toTensor());
        } catch (const c10::Error& error) {
            rethrow(error);
        }
    }

private:
    torch::jit::Module m_module;
};

class Runtime final : public TorchScriptRuntime {
public:
    std::unique_ptr<TorchScriptModule> load(std::string_view bytes) override {
        limitThreads();
        try {
            std::istringstream stream{std::string(bytes)};
            torch::jit::Module module = torch::jit::load(stream, torch::kCPU);
            // Eval mode turns off training behaviour such as dropout, which would make results
            // vary between calls.
            module.eval();
            return std::make_unique<LoadedModule>(std::move(module));
        } catch (const c10::Error& error) {
            rethrow(error);
        }
    }
};

}  // namespace
}  // namespace tovrin

extern "C" tovrin::TorchScriptRuntime* tovrinTorchScriptRuntime() {
    // Made on the first call and kept until the process ends; the caller gets a pointer it must
    // not delete.
    static tovrin::Runtime runtime;
    return &runtime;
}
