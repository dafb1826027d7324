#include "torchscript_runtime.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#ifndef TOVRIN_TORCHSCRIPT_BACKEND
#define TOVRIN_TORCHSCRIPT_BACKEND ""
#endif

namespace tovrin {

namespace {
// The backend sits next to the library that holds this function, in the build
// tree and in an installation alike.
std::filesystem::path backendPath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&torchScriptRuntime), &info) == 0 || !info.dli_fname)
        return TOVRIN_TORCHSCRIPT_BACKEND;
    return std::filesystem::path(info.dli_fname).parent_path() / TOVRIN_TORCHSCRIPT_BACKEND;
}

struct OpenedBackend {
    TorchScriptRuntime* runtime = nullptr;
    std::string failure;
};

OpenedBackend openBackend() {
    if (!torchScriptBackendIsBuilt())
        return {nullptr, "This build of Tovrin has no TorchScript support."};
    const auto path = backendPath();
    // Never closed: libtorch registers its operators once per process.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return {nullptr, std::string("The TorchScript backend could not be opened: ") + ::dlerror()};
    auto* entry = reinterpret_cast<TorchScriptRuntime* (*)()>(::dlsym(handle, "tovrinTorchScriptRuntime"));
    if (!entry) return {nullptr, "The TorchScript backend " + path.string() + " has no runtime entry."};
    return {entry(), {}};
}
}  // namespace

bool torchScriptBackendIsBuilt() { return !std::string_view(TOVRIN_TORCHSCRIPT_BACKEND).empty(); }

TorchScriptRuntime& torchScriptRuntime() {
    static const OpenedBackend backend = openBackend();
    if (!backend.runtime) throw TorchScriptError(backend.failure);
    return *backend.runtime;
}

}  // namespace tovrin
