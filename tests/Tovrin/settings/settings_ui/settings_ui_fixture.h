/*
 * Gives a widget test a finished application state whose folder questions are answered by a queue.
 * The constructor puts the chooser into the inputs before a state is made from them, and
 * makeReadyState() then builds the state and marks folder restoring as over. The chooser is shared
 * between fixture and inputs, so a test can queue answers and read counts while the widgets use
 * it. The destructor opens the gate before the members go.
 */
#pragma once
// The transcription settings' widgets over an application state on the real
// stores of a temporary support folder, with a chooser that answers what
// the test sets and counts what it was asked.
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "tests/Tovrin/transcriptionsettings/transcription_admin_fixture.h"

#include "Tovrin/browser/browser.h"
#include "Tovrin/uikit/automation.h"

#include "tests/support/test_gate.h"
#include "tests/support/widget_harness.h"

#include <QApplication>

#include <deque>

namespace tovrin::test {

class AnsweringFolderChooser final : public DirectoryChoosing {
public:
    std::optional<std::filesystem::path> chooseMoveDestination(const std::vector<std::filesystem::path>&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> chooseAccessRestoration(const std::optional<std::filesystem::path>&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> chooseIntelligenceFolder() override {
        ++additions;
        return next();
    }
    std::optional<std::filesystem::path> chooseIntelligenceReconnection(const std::filesystem::path& start) override {
        reconnectionStarts.push_back(start);
        return next();
    }
    // Additions and reconnections draw on one queue, in the order they ask. A queued nullopt is
    // used up like a path and reads as a cancelled choice; an empty queue gives the same answer.
    std::optional<std::filesystem::path> next() {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::filesystem::path>> answers;
    int additions = 0;
    std::vector<std::filesystem::path> reconnectionStarts;
};

class SettingsUiFixture : public TranscriptionAdminFixture {
protected:
    SettingsUiFixture() {
        useFixedFontAndLocale();
        m_services->inputs.directoryChooser = m_chooser;
    }
    ~SettingsUiFixture() override { m_gate.open(); }

    AppState& makeReadyState() {
        AppState& state = makeState();
        state.intelligence().setRestoringFolderIntelligence(false);
        return state;
    }
    TranscriptionAdminModel::Environment environment() const {
        TranscriptionAdminModel::Environment environment;
        // The path is captured as a copy, so the callback does not refer back to the fixture.
        environment.supportDirectory = [support = support()] { return std::optional<fs::path>(support); };
        environment.volumes = m_volumes;
        return environment;
    }

    std::shared_ptr<AnsweringFolderChooser> m_chooser = std::make_shared<AnsweringFolderChooser>();
    TestGate m_gate;
};

}  // namespace tovrin::test
