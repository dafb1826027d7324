#pragma once
// Asking the user where to save one file: the application state asks through
// this interface and never shows a dialog itself, so tests and the confined
// configurations answer without one. The widgets layer asks with a save
// dialog that confirms a replacement itself.
//
//   FixedSaveLocationChooser chooser{"/tmp/out/Talk.srt"};
//   chooser.chooseSaveLocation("Talk.srt", "/Media");   // "/tmp/out/Talk.srt"; chooser.requests() holds the question

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

class SaveLocationChoosing {
public:
    virtual ~SaveLocationChoosing() = default;
    // The path to write, with the name field preset to suggestedName and the
    // dialog opened in startingFolder; absent when the user cancelled.
    // Main thread; modal.
    virtual std::optional<std::filesystem::path> chooseSaveLocation(const std::string& suggestedName,
                                                                    const std::filesystem::path& startingFolder) = 0;
};

// One answer for every question (absent: cancelled), and the questions asked.
class FixedSaveLocationChooser final : public SaveLocationChoosing {
public:
    struct Request {
        std::string suggestedName;
        std::filesystem::path startingFolder;
        friend bool operator==(const Request&, const Request&) = default;
    };

    explicit FixedSaveLocationChooser(std::optional<std::filesystem::path> answer) : m_answer(std::move(answer)) {}

    std::optional<std::filesystem::path> chooseSaveLocation(const std::string& suggestedName,
                                                            const std::filesystem::path& startingFolder) override {
        m_requests.push_back({suggestedName, startingFolder});
        return m_answer;
    }
    const std::vector<Request>& requests() const { return m_requests; }

private:
    std::optional<std::filesystem::path> m_answer;
    std::vector<Request> m_requests;
};

}  // namespace tovrin
