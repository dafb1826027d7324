#pragma once
// What the fuzz targets share: the entry point's declaration, a property
// check that stops the run with a message, a reader that carves one input into
// values, and the one temporary folder a target may write in.
//
//   extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
//       tovrin::fuzz::Input input(data, size);
//       const bool strict = input.flag();
//       auto text = input.rest();
//       TOVRIN_FUZZ_CHECK(parse(text) == parse(canonical(parse(text))));
//       return 0;
//   }

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// A broken property is a finding: the message, then abort(), which libFuzzer
// reports as a crash and keeps the input of.
#define TOVRIN_FUZZ_CHECK(condition)                                                               \
    do {                                                                                           \
        if (!(condition)) ::tovrin::fuzz::fail(__FILE__, __LINE__, #condition);                    \
    } while (false)

namespace tovrin::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, condition);
    std::abort();
}

// Values taken from the front of the input; once it is used up every value
// is zero or empty, so any input is a complete one.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t byte() {
        if (m_data.empty()) return 0;
        const auto value = static_cast<std::uint8_t>(m_data.front());
        m_data.remove_prefix(1);
        return value;
    }
    bool flag() { return (byte() & 1) != 0; }
    // 0 ... limit - 1 (limit at most 256).
    unsigned choice(unsigned limit) { return limit ? byte() % limit : 0; }
    std::uint32_t u32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | byte();
        return value;
    }
    // Up to the next NUL byte (dropped) or the end.
    std::string_view text() {
        const std::size_t end = m_data.find('\0');
        const std::string_view value = m_data.substr(0, end);
        m_data.remove_prefix(end == std::string_view::npos ? m_data.size() : end + 1);
        return value;
    }
    std::string_view bytes(std::size_t count) {
        const std::string_view value = m_data.substr(0, count);
        m_data.remove_prefix(value.size());
        return value;
    }
    std::string_view rest() { return bytes(m_data.size()); }
    bool empty() const { return m_data.empty(); }
    std::size_t size() const { return m_data.size(); }

private:
    std::string_view m_data;
};

// A folder of this process under the system temp folder, made on first use
// and removed with its contents when the process exits normally.
inline const std::filesystem::path& temporaryFolder() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "tovrin-fuzz-XXXXXX").string();
            if (!::mkdtemp(pattern.data())) {
                std::perror("mkdtemp");
                std::abort();
            }
            path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

}  // namespace tovrin::fuzz
