#pragma once
// The frames between Tovrin and tovrin-torchscript-runner over one stream
// socket, in the machine's own byte order (both ends are this build).
//
//   request  'L' u64 size, bytes            load a module from these bytes
//            'F' u32 count, count tensors   forward: the tensor (or a tuple's first)
//            'O' u32 count, count tensors   forward: every tensor returned
//   reply    u8 0 [result]                  done ('F': a tensor; 'O': u32 n,
//                                           n tensors, u32 other values)
//            u8 1 u32 size, text            failed, with the runtime's text
//   tensor   u8 kind (0 int64, 1 float, 2 int32), u32 rank, rank i64 sizes,
//            u64 count, count values
//
// Plain reads and writes only: the runner links no Qt and no Tovrin.

#include "Tovrin/torchscript/torchscript_runtime.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovrin::torchscript_wire {

inline constexpr char kLoad = 'L';
inline constexpr char kForward = 'F';
inline constexpr char kForwardOutputs = 'O';
inline constexpr std::uint8_t kDone = 0;
inline constexpr std::uint8_t kFailed = 1;
inline constexpr std::uint64_t kMaximumTensorValues = std::uint64_t(1) << 32;

// A closed or broken peer.
struct WireError {};

inline void writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw WireError{};
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

inline void readAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw WireError{};
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

template <typename T>
void put(int fd, T value) {
    writeAll(fd, &value, sizeof value);
}

template <typename T>
T take(int fd) {
    T value{};
    readAll(fd, &value, sizeof value);
    return value;
}

inline void putText(int fd, const std::string& text) {
    put<std::uint32_t>(fd, static_cast<std::uint32_t>(text.size()));
    writeAll(fd, text.data(), text.size());
}

inline std::string takeText(int fd) {
    std::string text(take<std::uint32_t>(fd), '\0');
    readAll(fd, text.data(), text.size());
    return text;
}

// The variant's index is the wire kind.
inline void putTensor(int fd, const TorchScriptTensor& tensor) {
    put<std::uint8_t>(fd, static_cast<std::uint8_t>(tensor.values.index()));
    put<std::uint32_t>(fd, static_cast<std::uint32_t>(tensor.shape.size()));
    for (const auto n : tensor.shape) put<std::int64_t>(fd, n);
    std::visit(
        [fd](const auto& values) {
            put<std::uint64_t>(fd, values.size());
            writeAll(fd, values.data(), values.size() * sizeof(values[0]));
        },
        tensor.values);
}

template <typename T>
std::vector<T> takeValues(int fd, std::uint64_t count) {
    std::vector<T> values(count);
    readAll(fd, values.data(), count * sizeof(T));
    return values;
}

inline TorchScriptTensor takeTensor(int fd) {
    TorchScriptTensor tensor;
    const auto kind = take<std::uint8_t>(fd);
    const auto rank = take<std::uint32_t>(fd);
    if (kind > 2 || rank > 16) throw WireError{};
    for (std::uint32_t i = 0; i < rank; ++i) tensor.shape.push_back(take<std::int64_t>(fd));
    const auto count = take<std::uint64_t>(fd);
    if (count > kMaximumTensorValues) throw WireError{};
    if (kind == 0)
        tensor.values = takeValues<std::int64_t>(fd, count);
    else if (kind == 1)
        tensor.values = takeValues<float>(fd, count);
    else
        tensor.values = takeValues<std::int32_t>(fd, count);
    return tensor;
}

inline void putOutputs(int fd, const TorchScriptOutputs& outputs) {
    put<std::uint32_t>(fd, static_cast<std::uint32_t>(outputs.tensors.size()));
    for (const auto& tensor : outputs.tensors) putTensor(fd, tensor);
    put<std::uint32_t>(fd, static_cast<std::uint32_t>(outputs.otherValues));
}

inline TorchScriptOutputs takeOutputs(int fd) {
    TorchScriptOutputs outputs;
    const auto count = take<std::uint32_t>(fd);
    if (count > 4096) throw WireError{};
    for (std::uint32_t i = 0; i < count; ++i) outputs.tensors.push_back(takeTensor(fd));
    outputs.otherValues = take<std::uint32_t>(fd);
    return outputs;
}

}  // namespace tovrin::torchscript_wire
