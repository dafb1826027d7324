#pragma once
// The tag controller's file choices answered by the test: each question
// takes the next scripted answer (none: the user cancelled) and is recorded.
//
//   auto choices = std::make_shared<test::ScriptedTagFileChoices>();
//   choices->destinations = {dir / "backup.json"};
//   controller.setFileChooser(choices);

#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::test {

class ScriptedTagFileChoices final : public UserTagFileChoosing {
public:
    using Answers = std::deque<std::optional<std::filesystem::path>>;
    Answers destinations, backups, originals;
    std::vector<std::string> asked;  // "save <name>", "open", "original <message>", in order

    std::optional<std::filesystem::path> chooseBackupDestination(const std::string& proposedName) override {
        asked.push_back("save " + proposedName);
        return next(destinations);
    }
    std::optional<std::filesystem::path> chooseBackupFile() override {
        asked.push_back("open");
        return next(backups);
    }
    std::optional<std::filesystem::path> chooseOriginalFile(const std::string& message) override {
        asked.push_back("original " + message);
        return next(originals);
    }

private:
    static std::optional<std::filesystem::path> next(Answers& answers) {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace tovrin::test
