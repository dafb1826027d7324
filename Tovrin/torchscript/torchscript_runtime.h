#pragma once
// TorchScript programs, run by a backend library of their own. libtorch is
// large (on Debian it brings a few hundred shared libraries with it), so no
// executable links it: the backend is opened the first time a checked model
// is loaded, and a process that never loads one never maps it.
//
//   auto module = torchScriptRuntime().load(bytes);          // throws TorchScriptError
//   TorchScriptTensor out = module->forward({ids, mask});    // float results
//
// The bytes are the ones the caller checked, so what runs is what was hashed.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovrin {

// The runtime's own text (a parse error, a missing method, a shape mismatch),
// or why the backend could not be opened.
class TorchScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A dense tensor: int64 inputs (token ids, masks) or float values.
struct TorchScriptTensor {
    std::vector<std::int64_t> shape;
    std::variant<std::vector<std::int64_t>, std::vector<float>> values;
};

class TorchScriptModule {
public:
    virtual ~TorchScriptModule() = default;
    // forward(inputs...) in inference mode on the CPU. The result is the
    // tensor returned, or the first element of a returned tuple, as floats.
    virtual TorchScriptTensor forward(const std::vector<TorchScriptTensor>& inputs) = 0;
};

class TorchScriptRuntime {
public:
    virtual ~TorchScriptRuntime() = default;
    // A module from a serialized TorchScript file's bytes, in eval mode.
    virtual std::unique_ptr<TorchScriptModule> load(std::string_view bytes) = 0;
};

// Whether this build has the backend library at all (TOVRIN_WITH_LIBTORCH).
bool torchScriptBackendIsBuilt();

// The backend library's runtime, opened once per process; throws
// TorchScriptError when this build has none or it cannot be opened.
TorchScriptRuntime& torchScriptRuntime();

}  // namespace tovrin

// The one symbol the backend library exports for the loader.
extern "C" tovrin::TorchScriptRuntime* tovrinTorchScriptRuntime();
