#pragma once
// The service that owns the output rules: the app-wide rule of each output
// type, the per-folder rules kept in the transcript store, the folder checks
// and where a composition's output goes.
//
//   OutputDestinationService outputs(launcher, defaults, [store] { return store; });  // rules loaded from defaults
//   outputs.setAppRule(OutputRuleMode::fixedFolder, "/Exports", OutputType::snapshot);  // written back at once
//   outputs.setDirectoryRule(OutputRule{OutputRuleMode::askEveryTime, {}}, OutputType::clip, "/Media", done);
//   outputs.setAppRules({{OutputType::mergedClip, {OutputRuleMode::fixedFolder, "/Exports"}}});
//   outputs.compositionDestination(composition, [&](OutputDestinationResult<CompositionDestination> result) {
//       if (auto* d = std::get_if<CompositionDestination>(&result))
//           outputs.resolveCompositionDestination(*d, [](const OutputDestination& where) { save(where); });
//   });
//
// Main thread only. Store reads and folder checks run as tasks of the given
// launcher; every completion runs on the main thread (a QCoreApplication
// must exist), never inside the call that started it, and not at all once
// the service is gone. Callers that keep a result check afterwards that
// what it was computed from (sources, output, forced ask,
// directoryRulesRevision) is unchanged.

#include "Tovrin/composition/composition_destination.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/outputs/output_rule.h"
#include "Tovrin/transcripts/output_rule_storing.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QObject>
#include <QVariant>

class QSettings;

#include <cstdint>
#include <filesystem>
#include <optional>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace tovrin {

using OutputRules = std::map<OutputType, OutputRule>;

// Why no rules or destination could be found: the rule store is unavailable,
// the composition has nothing to place (empty), or what the store threw.
struct OutputDestinationFailure {
    std::variant<OutputDestinationError, MediaComposition::ValidationError, std::exception_ptr> reason;

    // The text shown to the user: the error's own message, or the store's.
    std::string message() const;
};

template <typename T>
using OutputDestinationResult = std::variant<T, OutputDestinationFailure>;

struct OutputDestinationFileSystem {
    using Completion = std::function<void(bool)>;
    // Whether a folder can be written into at folderPath, making it when
    // nothing is there. Answers on the main thread, never inside the call.
    std::function<void(const std::string& folderPath, Completion)> ensureDirectory;
};

// The blocking check behind the service's own file system: true when a
// directory is at the path (a link to one counts), false when something
// else is, otherwise whether making it with its missing parents worked.
// Any thread.
bool ensureDirectoryAt(const std::string& folderPath);

class OutputDestinationService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(tovrin::OutputRules appRules READ appRules WRITE setAppRules NOTIFY appRulesChanged)
    Q_PROPERTY(bool revealAfterSaving READ revealAfterSaving WRITE setRevealAfterSaving NOTIFY revealAfterSavingChanged)
public:
    // The per-folder rule store, or none while it is unavailable.
    using StoreProvider = std::function<std::shared_ptr<OutputRuleStoring>()>;
    template <typename T>
    using Completion = std::function<void(OutputDestinationResult<T>)>;

    static constexpr const char* kFolderUnavailableNote = "Output folder unavailable. Saved next to the source instead.";
    static constexpr const char* kMultipleSourcesNote = "Merged output saved next to the first source.";
    static constexpr const char* kRevealAfterSavingKey = "preferences.output.revealAfterSaving";

    // A change of the per-folder rules: nothing on success, else why.
    using Done = std::function<void(std::optional<OutputDestinationFailure>)>;

    enum class PreferenceField { mode = 1, path };
    // "preferences.output." + the type's raw value + ".mode" or ".path".
    static std::string preferenceKey(OutputType type, PreferenceField field);
    // The key a folder's rules are stored under: its path with symbolic links
    // resolved (as given when it cannot be resolved), for reads and writes alike.
    static std::string directoryRuleKey(const std::string& folderPath);
    // Every type's rule "fixedFolder" into folder, and no reveal: what the
    // automation launch writes before it builds the service on the same defaults.
    static void applyUITestDefaults(QSettings& defaults, const std::filesystem::path& folder);

    // The launcher must outlive the service and the file system it hands out.
    // Without defaults nothing is loaded or written (tools and tests).
    OutputDestinationService(TaskLauncher& launcher, StoreProvider storeProvider, QObject* parent = nullptr);
    OutputDestinationService(TaskLauncher& launcher, StoreProvider storeProvider, OutputDestinationFileSystem fileSystem,
                             QObject* parent = nullptr);
    // Loads revealAfterSaving (a stored value is written back; an absent one
    // is left absent) and the app-wide rules from
    // defaults: a type whose ".mode" is no exact mode raw value has no rule.
    // Later changes through setAppRule and setRevealAfterSaving are written
    // there; changes others write are seen at the next construction.
    OutputDestinationService(TaskLauncher& launcher, std::shared_ptr<QSettings> defaults, StoreProvider storeProvider,
                             QObject* parent = nullptr);
    OutputDestinationService(TaskLauncher& launcher, std::shared_ptr<QSettings> defaults, StoreProvider storeProvider,
                             OutputDestinationFileSystem fileSystem, QObject* parent = nullptr);
    ~OutputDestinationService() override;

    // The app-wide rule of each output type.
    const OutputRules& appRules() const { return m_appRules; }
    // Emits appRulesChanged when the rules differ. Writes no defaults.
    void setAppRules(OutputRules rules);
    // The type's app-wide rule: written to its ".mode" key and to its ".path"
    // key (removed without a path), appRulesChanged when it differs, and a new
    // directoryRulesRevision whatever it was.
    void setAppRule(OutputRuleMode mode, std::optional<std::string> folderPath, OutputType type);

    // Whether exports show their outputs in the file manager once saved; off
    // until set.
    bool revealAfterSaving() const { return m_revealAfterSaving; }
    // Writes the key on every call (an equal value too); emits
    // revealAfterSavingChanged only when the value differs.
    void setRevealAfterSaving(bool reveal);
    // The stored user default; off when absent or not a boolean.
    void loadRevealAfterSaving(const QSettings& defaults);

    const OutputDestinationFileSystem& fileSystem() const { return m_fileSystem; }

    // Changes whenever the per-folder rules change.
    std::uint64_t directoryRulesRevision() const { return m_directoryRulesRevision; }
    // Whoever changes per-folder rules says so here: a new revision and
    // directoryRulesChanged.
    void noteDirectoryRulesChanged();

    // The rules stored for the folder (its symbolic links resolved; a missing
    // folder is looked up as given). Rows of an unknown type or mode are
    // skipped and a later row of a type replaces an earlier one. Fails with
    // storeUnavailable when the provider has no store, or with what the
    // store threw.
    void directoryRules(const std::string& folderPath, Completion<OutputRules> completion);
    // Stores the folder's rule of the type (none removes it) under
    // directoryRuleKey, or removes all the folder's rules. A success raises
    // directoryRulesRevision before done hears of it; a failure
    // (storeUnavailable without a store, or what the store threw) changes nothing.
    void setDirectoryRule(std::optional<OutputRule> rule, OutputType type, const std::string& folderPath, Done done);
    void clearDirectoryRules(const std::string& folderPath, Done done);

    // Which rule decides where the composition's output goes, the folder to
    // fall back on and what the decision was made from. A forced ask reads
    // no rule; a composition of several files reads only the app-wide rules;
    // one file (however often used) also reads its folder's rules, and fails
    // with their failure. An empty composition fails with empty.
    void compositionDestination(const MediaComposition& composition, Completion<CompositionDestination> completion);

    // The folder to write into, with a note for the user when the output is
    // not where its rule would put it, or ask. A fixed folder is made when
    // missing; one that cannot be used falls back next to the first source.
    // Never fails.
    void resolveCompositionDestination(const CompositionDestination& destination,
                                       std::function<void(const OutputDestination&)> completion);

    // Where one output of the type made from the source goes: the rule of the
    // source's folder for the type, else the app-wide rule, else next to the
    // source. nextToSource (and fixedFolder without a path) gives the
    // source's folder; fixedFolder gives that folder once made ready, else the
    // source's folder with kFolderUnavailableNote; askEveryTime gives ask.
    // Fails only when the folder rules cannot be read.
    void resolveDestination(OutputType type, const std::string& sourcePath, Completion<OutputDestination> completion);

signals:
    void appRulesChanged();
    void revealAfterSavingChanged(bool reveal);
    void directoryRulesChanged(quint64 revision);

private:
    // Runs call on the main thread later, unless the service is gone by then.
    void post(std::function<void()> call) const;
    // The store's write off the main thread, then the revision and done on it.
    void changeDirectoryRules(std::string name, std::function<void(OutputRuleStoring&)> write, Done done);
    void loadDefaults();
    void writeDefault(const std::string& key, const std::optional<QVariant>& value);

    TaskLauncher& m_launcher;
    std::shared_ptr<QSettings> m_defaults;
    StoreProvider m_storeProvider;
    OutputDestinationFileSystem m_fileSystem;
    OutputRules m_appRules;
    std::uint64_t m_directoryRulesRevision = 0;
    bool m_revealAfterSaving = false;
    // Released with the service; posted calls hold it weakly.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace tovrin
