#pragma once
// TorchScript programs, run by tovrin-torchscript-runner, a process of their
// own. Debian's libtorch brings OpenCV and Qt 5 with it (about 280 libraries);
// in a process that also holds Qt 6 code, Qt 5's start-up binds Qt's inline
// symbols to the Qt 6 copies and crashes. A runner keeps libtorch out of every
// Tovrin process, and a module that crashes takes only its runner with it.
//
//   auto module = torchScriptRuntime().load(bytes);          // throws TorchScriptError
//   TorchScriptTensor out = module->forward({ids, mask});    // float results
//   TorchScriptOutputs all = module->forwardOutputs({pixels}); // every returned tensor
//
// The bytes are the ones the caller checked, so what runs is what was hashed.
// A module is its runner: destroying it ends the process.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovrin {

// The runtime's own text (a parse error, a missing method, a shape mismatch),
// or why the runner could not be started or ended.
class TorchScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A dense tensor: int64 or int32 inputs (token ids, masks) or float values.
struct TorchScriptTensor {
    std::vector<std::int64_t> shape;
    std::variant<std::vector<std::int64_t>, std::vector<float>, std::vector<std::int32_t>> values;
};

// What forward returned, taken apart: a tensor is one tensor; a tuple, list
// or dict gives each tensor element (dict values in order) and counts the
// elements that are not tensors. TorchScript declares no output shapes, so a
// caller that needs exactly one vector checks it here.
struct TorchScriptOutputs {
    std::vector<TorchScriptTensor> tensors;  // as floats
    std::size_t otherValues = 0;
};

class TorchScriptModule {
public:
    virtual ~TorchScriptModule() = default;
    // forward(inputs...) in inference mode on the CPU. The result is the
    // tensor returned, or the first element of a returned tuple, as floats.
    virtual TorchScriptTensor forward(const std::vector<TorchScriptTensor>& inputs) = 0;
    // forward(inputs...) likewise, with every tensor it returned.
    virtual TorchScriptOutputs forwardOutputs(const std::vector<TorchScriptTensor>& inputs) = 0;
};

class TorchScriptRuntime {
public:
    virtual ~TorchScriptRuntime() = default;
    // A module from a serialized TorchScript file's bytes, in eval mode.
    virtual std::unique_ptr<TorchScriptModule> load(std::string_view bytes) = 0;
};

// Whether this build has the runner at all (TOVRIN_WITH_LIBTORCH).
bool torchScriptRuntimeIsBuilt();

// <prefix>/libexec/tovrin/tovrin-torchscript-runner beside the Tovrin library.
std::filesystem::path torchScriptRunnerPath();

// The runtime over the runner; its load throws TorchScriptError when this
// build has none or it cannot be started.
TorchScriptRuntime& torchScriptRuntime();

}  // namespace tovrin
