// tovrin-torchscript-runner FD: loads one TorchScript module from the bytes
// sent on the socket FD and answers forward calls until the socket closes.
// The one source that includes libtorch; it links nothing else of ours.

#include "Tovrin/torchscript/torchscript_wire.h"

#include <ATen/Parallel.h>
#include <torch/script.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

namespace wire = tovrin::torchscript_wire;
using tovrin::TorchScriptOutputs;
using tovrin::TorchScriptTensor;

namespace {

// CI machines may have two cores.
void limitThreads() {
    // An unknown core count is reported as 0 and raised to 1. The inter-op count must be set
    // before libtorch does any parallel work, which is why main calls this ahead of serve.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    at::set_num_threads(static_cast<int>(std::min(2u, cores)));
    at::set_num_interop_threads(1);
}

// The tensor borrows the vector's memory without a copy, so values must outlive every use of it.
// In serve the inputs live until the reply is sent.
template <typename T>
at::Tensor fromBlob(const std::vector<T>& values, const std::vector<std::int64_t>& shape, c10::ScalarType type) {
    // Starting from 1 makes an empty shape a scalar with one value; {2, 3} needs 6 values.
    std::int64_t count = 1;
    for (const auto n : shape) count *= n;
    if (static_cast<std::int64_t>(values.size()) != count) throw std::invalid_argument("An input tensor's values do not match its shape.");
    return torch::from_blob(const_cast<T*>(values.data()), shape, type);
}

at::Tensor toTensor(const TorchScriptTensor& input) {
    if (const auto* ints = std::get_if<std::vector<std::int64_t>>(&input.values)) return fromBlob(*ints, input.shape, torch::kInt64);
    if (const auto* ints = std::get_if<std::vector<std::int32_t>>(&input.values)) return fromBlob(*ints, input.shape, torch::kInt32);
    // Both integer types were ruled out above, so only the float alternative is left and std::get
    // cannot throw for a variant that holds a value.
    return fromBlob(std::get<std::vector<float>>(input.values), input.shape, torch::kFloat);
}

// Copies the result out as floats, so it no longer depends on the tensor's storage. contiguous
// puts a transposed or sliced view in row order first, since the copy reads one flat block.
TorchScriptTensor fromTensor(const at::Tensor& tensor) {
    const at::Tensor values = tensor.to(torch::kFloat).contiguous();
    TorchScriptTensor result;
    result.shape.assign(values.sizes().begin(), values.sizes().end());
    const float* data = values.data_ptr<float>();
    result.values = std::vector<float>(data, data + values.numel());
    return result;
}

// Sets no inference mode itself; both callers hold the guard before they call it, so the arguments
// are made under it too.
torch::jit::IValue run(torch::jit::Module& module, const std::vector<TorchScriptTensor>& inputs) {
    std::vector<torch::jit::IValue> arguments;
    for (const auto& input : inputs) arguments.emplace_back(toTensor(input));
    return module.forward(std::move(arguments));
}

TorchScriptTensor forward(torch::jit::Module& module, const std::vector<TorchScriptTensor>& inputs) {
    c10::InferenceMode inference;
    torch::jit::IValue output = run(module, inputs);
    // Only the first element of a tuple is kept. An empty tuple stays as it is and fails the
    // tensor check below.
    if (output.isTuple() && !output.toTupleRef().elements().empty()) output = output.toTupleRef().elements()[0];
    if (!output.isTensor()) throw std::invalid_argument("The model's forward did not return a tensor.");
    return fromTensor(output.toTensor());
}

// Takes the result apart one level deep: a tuple of a tensor, a number and a list of tensors gives
// one tensor and otherValues 2, because the inner list is not opened.
TorchScriptOutputs forwardOutputs(torch::jit::Module& module, const std::vector<TorchScriptTensor>& inputs) {
    c10::InferenceMode inference;
    const torch::jit::IValue output = run(module, inputs);
    TorchScriptOutputs outputs;
    const auto take = [&outputs](const torch::jit::IValue& value) {
        if (value.isTensor())
            outputs.tensors.push_back(fromTensor(value.toTensor()));
        else
            outputs.otherValues++;
    };
    if (output.isTuple()) {
        for (const auto& element : output.toTupleRef().elements()) take(element);
    } else if (output.isList()) {
        for (const auto& element : output.toListRef()) take(element);
    } else if (output.isGenericDict()) {
        // Only the values are taken; the keys are dropped.
        for (const auto& entry : output.toGenericDict()) take(entry.value());
    } else {
        take(output);
    }
    return outputs;
}

// A failure reply is the status byte and then the text, the order in which the other side reads
// them.
void fail(int fd, const std::string& text) {
    wire::put<std::uint8_t>(fd, wire::kFailed);
    wire::putText(fd, text);
}

// Answers requests one after another and returns the exit code: 0 when the socket closes between
// requests, 1 after a failed load, 2 for an unknown operation. A wire error in the middle of a
// request leaves this function and is turned into 1 by main.
int serve(int fd) {
    std::optional<torch::jit::Module> module;
    for (;;) {
        char op = 0;
        try {
            // Only this read treats a wire error as the normal end, because here no request is
            // half done.
            op = wire::take<char>(fd);
        } catch (const wire::WireError&) {
            return 0;  // Tovrin closed the socket: done
        }
        if (op == wire::kLoad) {
            // The length comes first and sizes the buffer, so readAll knows exactly where the
            // program ends and the next request begins.
            std::string bytes(wire::take<std::uint64_t>(fd), '\0');
            wire::readAll(fd, bytes.data(), bytes.size());
            try {
                std::istringstream stream(std::move(bytes));
                module = torch::jit::load(stream, torch::kCPU);
                module->eval();
                wire::put<std::uint8_t>(fd, wire::kDone);
            } catch (const c10::Error& e) {
                fail(fd, e.what_without_backtrace());
                // A runner whose load failed has nothing to serve, so it reports the text and
                // ends.
                return 1;
            } catch (const std::exception& e) {
                fail(fd, e.what());
                return 1;
            }
        } else if (op == wire::kForward || op == wire::kForwardOutputs) {
            const auto count = wire::take<std::uint32_t>(fd);
            std::vector<TorchScriptTensor> inputs;
            // All inputs are read even when no module is loaded; otherwise their bytes would be
            // taken for the next operation.
            for (std::uint32_t i = 0; i < count; ++i) inputs.push_back(wire::takeTensor(fd));
            if (!module) {
                fail(fd, "No TorchScript module is loaded.");
                continue;
            }
            try {
                if (op == wire::kForward) {
                    // The result is complete before kDone is sent, so a forward that throws sends
                    // kFailed alone and never a success byte followed by an error. After such a
                    // failure the loop goes on to the next request.
                    const TorchScriptTensor result = forward(*module, inputs);
                    wire::put<std::uint8_t>(fd, wire::kDone);
                    wire::putTensor(fd, result);
                } else {
                    const TorchScriptOutputs result = forwardOutputs(*module, inputs);
                    wire::put<std::uint8_t>(fd, wire::kDone);
                    wire::putOutputs(fd, result);
                }
            } catch (const c10::Error& e) {
                fail(fd, e.what_without_backtrace());
            } catch (const std::exception& e) {
                // The interpreter reports a failed operation as a std::runtime_error.
                fail(fd, e.what());
            }
        } else {
            // The length of an unknown request cannot be known, so the next boundary in the stream
            // cannot be found and the process ends.
            return 2;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int fd = std::atoi(argv[1]);
    limitThreads();
    try {
        return serve(fd);
    } catch (const wire::WireError&) {
        return 1;
    }
}
