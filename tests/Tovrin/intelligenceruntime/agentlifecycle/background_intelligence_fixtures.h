#pragma once
// A staged installation for the Background Intelligence service: the
// autostart template the build would write and a stand-in agent, a script
// that marks its start in a file and ends.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tovrin::test {

inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class BackgroundInstallation {
public:
    explicit BackgroundInstallation(std::filesystem::path prefix) : m_prefix(std::move(prefix)) {}

    const std::filesystem::path& prefix() const { return m_prefix; }
    std::filesystem::path agent() const { return m_prefix / "libexec/tovrin/tovrin-agent"; }
    std::filesystem::path templateFile() const {
        return m_prefix / "share/tovrin/autostart/com.tovrin.mac.intelligence-agent.desktop";
    }

    // The template as the build writes it, with `extra` lines at its end; its bytes.
    std::string stageTemplate(const std::string& extra = {}) const {
        const std::string bytes = "[Desktop Entry]\nType=Application\nName=Tovrin Background Intelligence\nExec=\"" +
                                  agent().string() +
                                  "\"\nNoDisplay=true\nX-Tovrin-Label=com.tovrin.mac.intelligence-agent\n" + extra;
        writeFile(templateFile(), bytes);
        return bytes;
    }

    // An agent that, once started, moves a file into place at `started` (so
    // its arrival is one event) and ends.
    void stageAgent(const std::optional<std::filesystem::path>& started = std::nullopt) const {
        std::string script = "#!/bin/sh\n";
        if (started)
            script += "echo $$ > '" + started->string() + ".part' && mv '" + started->string() + ".part' '" +
                      started->string() + "'\n";
        writeFile(agent(), script);
        std::filesystem::permissions(agent(), std::filesystem::perms(0755));
    }

private:
    std::filesystem::path m_prefix;
};

}  // namespace tovrin::test
