#pragma once
// The inspector's per-folder output card without widgets: the folder's rules
// loaded under the key "<path>|<revision>", one row per output type (its
// folder rule or the app default), and the menu's actions on the output
// destination service. Also the Output panel's two app-wide actions.
//
//   OutputInspectorCardModel card(outputs, chooser, "/home/u/Media", QDir::homePath().toStdString(),
//                                 [&](const TovrinFailure& f) { report(f); });
//   card.appear();                                   // loads; a new revision loads again
//   card.useFolder(OutputType::clip, "/Exports");    // Custom Folder… with a chosen folder
//
// Main thread only. Answers that arrive for an older key, or after the card
// disappeared, are dropped. Actions are not serialised: each runs on its own
// and never writes the rules itself; the service's new revision reloads them.

#include "Tovrin/browser/directory_choosing.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/outputs/destination/output_destination_service.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

inline constexpr const char* kOutputSettingsFailureTitle = "Output Settings Unavailable";
inline constexpr const char* kOutputSettingsFailureMessage = "Tovrin could not update the output settings for this folder.";
inline constexpr const char* kOutputSettingsFailureRecovery = "Check that the folder is available and try again.";

// "Output Settings Unavailable" (TVR-EXP-0001, export.destination) with the
// context of what the service failed with.
TovrinFailure outputSettingsFailure(const OutputDestinationFailure& failure);

// The panel's picker: the type's rule takes the mode and keeps its folder
// path; a fixed folder without a path asks for one at once.
void chooseAppRuleMode(OutputDestinationService& outputs, DirectoryChoosing& chooser, OutputType type,
                       OutputRuleMode mode);
// The panel's Choose…: a chosen folder becomes the type's fixed folder;
// a cancel changes nothing.
void chooseAppRuleFolder(OutputDestinationService& outputs, DirectoryChoosing& chooser, OutputType type);

class OutputInspectorCardModel final : public QObject {
    Q_OBJECT
public:
    struct Row {
        OutputType type;
        std::string title;
        std::string line;   // where the effective rule saves
        bool custom;        // the folder has its own rule for the type
        std::string badge;  // "Custom" or "App default"
        friend bool operator==(const Row&, const Row&) = default;
    };
    // Hears every failure once: the card's caller reports it and shows its text.
    using FailureSink = std::function<void(const TovrinFailure&)>;

    OutputInspectorCardModel(OutputDestinationService& outputs, DirectoryChoosing& chooser, std::string folderPath,
                             std::filesystem::path home, FailureSink failures, QObject* parent = nullptr);
    ~OutputInspectorCardModel() override;

    const std::string& folderPath() const { return m_folderPath; }
    std::string reloadKey() const;
    const OutputRules& directoryRules() const { return m_directoryRules; }
    std::vector<Row> rows() const;
    bool showsClearRules() const { return !m_directoryRules.empty(); }
    // Loads finished (answered or failed) for a current key.
    int completedLoads() const { return m_completedLoads; }
    bool isLoading() const { return m_loading; }
    // Shown, and the rules of the current key have arrived (or failed).
    bool isLoaded() const { return m_appeared && !m_loading && m_loadedKey == reloadKey(); }

    // Shown: loads with the current key. Hidden: drops what is under way.
    void appear();
    void disappear();

    void useAppDefault(OutputType type);
    void useNextToSource(OutputType type);
    // Custom Folder…: the chooser, then useFolder with its answer.
    void chooseCustomFolder(OutputType type);
    void useFolder(OutputType type, const std::string& folder);
    // Set All Types to This Folder…: the chooser, then useFolderForAllTypes.
    void chooseFolderForAllTypes();
    // snapshot, clip, mergedClip, transcriptExport in turn, each after the
    // last succeeded; the first failure stops and is reported.
    void useFolderForAllTypes(const std::string& folder);
    void clearRules();

signals:
    // Rows, the Clear Rules button or the key changed.
    void changed();

private:
    void keyMayHaveChanged();
    void load();
    void setRule(std::optional<OutputRule> rule, OutputType type);
    void setRemaining(std::shared_ptr<std::vector<OutputType>> remaining, std::string folder);
    OutputDestinationService::Done reporting();
    void fail(const OutputDestinationFailure& failure);

    OutputDestinationService& m_outputs;
    DirectoryChoosing& m_chooser;
    std::string m_folderPath;
    std::filesystem::path m_home;
    FailureSink m_failures;
    OutputRules m_directoryRules;
    std::optional<std::string> m_loadedKey;  // the key of the load started last
    std::uint64_t m_generation = 0;
    bool m_appeared = false;
    bool m_loading = false;
    int m_completedLoads = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace tovrin
