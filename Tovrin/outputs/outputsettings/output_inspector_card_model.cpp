/*
 * Carries out the output card's loads and actions and the settings panel's app-wide choices
 * through the output destination service. appear, or a new rules revision while the card is shown,
 * starts a load; its answer replaces m_directoryRules and emits changed, after which views read
 * rows again. Actions send rules to the service without touching m_directoryRules, and failures go
 * to m_failures. Late callbacks meet two guards: m_alive for a model that is gone, and
 * m_generation for a load that was replaced or dropped.
 */
#include "Tovrin/outputs/outputsettings/output_inspector_card_model.h"

#include "Tovrin/outputs/outputsettings/output_settings_texts.h"

namespace tovrin {

TovrinFailure outputSettingsFailure(const OutputDestinationFailure& failure) {
    TovrinDiagnosticContext context;
    // Only a reason that holds an exception adds details; for other reasons the context stays as
    // default constructed.
    if (const auto* thrown = std::get_if<std::exception_ptr>(&failure.reason))
        context = TovrinDiagnosticContext::fromException(*thrown, std::nullopt);
    return TovrinFailure(TovrinErrorCode::destinationUnavailable, TovrinOperationID::outputDestination,
                         {kOutputSettingsFailureTitle, kOutputSettingsFailureMessage, kOutputSettingsFailureRecovery},
                         context);
}

void chooseAppRuleMode(OutputDestinationService& outputs, DirectoryChoosing& chooser, OutputType type,
                       OutputRuleMode mode) {
    // Read before the change so the old path can be passed on. A type with "/Exports" switched to
    // next to source and back to fixed folder still has its path, so no chooser opens.
    const OutputRule current = appRuleFor(outputs.appRules(), type);
    outputs.setAppRule(mode, current.folderPath, type);
    // The mode is already stored when the chooser opens, so a cancel leaves a fixed folder without
    // a path.
    if (mode == OutputRuleMode::fixedFolder && !current.folderPath) chooseAppRuleFolder(outputs, chooser, type);
}

void chooseAppRuleFolder(OutputDestinationService& outputs, DirectoryChoosing& chooser, OutputType type) {
    const auto chosen = chooser.chooseOutputFolder(appFolderChooserMessage(type));
    // No answer and an empty path are treated alike: the rule stays as it is.
    if (!chosen || chosen->empty()) return;
    outputs.setAppRule(OutputRuleMode::fixedFolder, chosen->string(), type);
}

OutputInspectorCardModel::OutputInspectorCardModel(OutputDestinationService& outputs, DirectoryChoosing& chooser,
                                                   std::string folderPath, std::filesystem::path home,
                                                   FailureSink failures, QObject* parent)
    : QObject(parent),
      m_outputs(outputs),
      m_chooser(chooser),
      m_folderPath(std::move(folderPath)),
      m_home(std::move(home)),
      m_failures(std::move(failures)) {
    connect(&m_outputs, &OutputDestinationService::directoryRulesChanged, this,
            &OutputInspectorCardModel::keyMayHaveChanged);
    // The app defaults show in the rows without a folder rule.
    connect(&m_outputs, &OutputDestinationService::appRulesChanged, this, &OutputInspectorCardModel::changed);
}

OutputInspectorCardModel::~OutputInspectorCardModel() = default;

std::string OutputInspectorCardModel::reloadKey() const {
    // Built anew from the current revision on each call. With revision 4 the folder
    // "/home/u/Media" gives "/home/u/Media|4"; after a change to the rules it no longer equals
    // m_loadedKey.
    return cardReloadKey(m_folderPath, m_outputs.directoryRulesRevision());
}

std::vector<OutputInspectorCardModel::Row> OutputInspectorCardModel::rows() const {
    std::vector<Row> rows;
    rows.reserve(kAllOutputTypes.size());
    for (const OutputType type : kAllOutputTypes) {
        // A folder rule wins over the app rule type by type, so a folder with a rule for clips
        // only shows "Custom" there and the app default elsewhere. The app rules are read on each
        // call, not cached.
        const auto folderRule = m_directoryRules.find(type);
        const bool custom = folderRule != m_directoryRules.end();
        const OutputRule effective = custom ? folderRule->second : appRuleFor(m_outputs.appRules(), type);
        rows.push_back({type, std::string(title(type)), cardDestinationLine(effective, m_home), custom, cardBadge(custom)});
    }
    return rows;
}

void OutputInspectorCardModel::appear() {
    if (m_appeared) return;
    m_appeared = true;
    load();
}

void OutputInspectorCardModel::disappear() {
    if (!m_appeared) return;
    m_appeared = false;
    // Makes the generation captured by a running load outdated, so its answer is dropped.
    // m_directoryRules is kept, and the rows show the last known rules when the card appears
    // again, until the new load answers.
    ++m_generation;
    m_loading = false;
    m_loadedKey.reset();
}

void OutputInspectorCardModel::keyMayHaveChanged() {
    emit changed();  // the key is shown by the probes and tools
    // m_loadedKey is set when a load starts, so a repeated signal for the same revision does not
    // start a second one. A hidden card skips the load; appear makes up for it.
    if (m_appeared && m_loadedKey != reloadKey()) load();
}

// The state is set before the service is called, so the callback would find it complete even if it
// ran within the call.
void OutputInspectorCardModel::load() {
    const std::uint64_t generation = ++m_generation;
    const std::string key = reloadKey();
    m_loadedKey = key;
    m_loading = true;
    std::weak_ptr<int> alive = m_alive;
    m_outputs.directoryRules(m_folderPath, [this, alive, generation](OutputDestinationResult<OutputRules> result) {
        // alive is tested first because m_generation belongs to the model. If load 2 starts while
        // load 1 is under way, answer 1 is dropped as 1 != 2, and m_loading stays true for load 2.
        if (alive.expired() || generation != m_generation) return;  // a newer key, or hidden
        m_loading = false;
        ++m_completedLoads;
        if (auto* rules = std::get_if<OutputRules>(&result)) {
            m_directoryRules = std::move(*rules);
        } else {
            m_directoryRules.clear();  // the rows show the app defaults
            // m_loadedKey stays set after a failure, so the load is not repeated until the
            // revision changes or the card is hidden and shown again.
            fail(std::get<OutputDestinationFailure>(result));
        }
        emit changed();
    });
}

void OutputInspectorCardModel::fail(const OutputDestinationFailure& failure) {
    // Calling an empty std::function would throw; without a sink the failure is passed over.
    if (m_failures) m_failures(outputSettingsFailure(failure));
}

// Success needs no action here, since the rows follow from the service's new revision. The weak
// pointer lets an answer arrive after the model is destroyed without using this.
OutputDestinationService::Done OutputInspectorCardModel::reporting() {
    return [this, alive = std::weak_ptr<int>(m_alive)](std::optional<OutputDestinationFailure> failure) {
        if (!alive.expired() && failure) fail(*failure);
    };
}

void OutputInspectorCardModel::setRule(std::optional<OutputRule> rule, OutputType type) {
    m_outputs.setDirectoryRule(std::move(rule), type, m_folderPath, reporting());
}

void OutputInspectorCardModel::useAppDefault(OutputType type) { setRule(std::nullopt, type); }

void OutputInspectorCardModel::useNextToSource(OutputType type) {
    setRule(OutputRule{OutputRuleMode::nextToSource, std::nullopt}, type);
}

void OutputInspectorCardModel::chooseCustomFolder(OutputType type) {
    const auto chosen = m_chooser.chooseOutputFolder(cardFolderChooserMessage(type));
    if (chosen && !chosen->empty()) useFolder(type, chosen->string());
}

void OutputInspectorCardModel::useFolder(OutputType type, const std::string& folder) {
    setRule(OutputRule{OutputRuleMode::fixedFolder, folder}, type);
}

void OutputInspectorCardModel::chooseFolderForAllTypes() {
    const auto chosen = m_chooser.chooseOutputFolder(kAllTypesChooserMessage);
    if (chosen && !chosen->empty()) useFolderForAllTypes(chosen->string());
}

void OutputInspectorCardModel::useFolderForAllTypes(const std::string& folder) {
    setRemaining(std::make_shared<std::vector<OutputType>>(kAllOutputTypes.begin(), kAllOutputTypes.end()), folder);
}

// Takes one type off the list per call and continues from the service's answer. If the third of
// four types fails, the first two keep the new folder and the fourth is not sent. The list is
// shared between the callbacks, so each one sees what is left.
void OutputInspectorCardModel::setRemaining(std::shared_ptr<std::vector<OutputType>> remaining, std::string folder) {
    if (remaining->empty()) return;
    const OutputType type = remaining->front();
    // Taken off before the service is called, so the callback finds the list already shortened and
    // cannot set the same type again.
    remaining->erase(remaining->begin());
    m_outputs.setDirectoryRule(
        OutputRule{OutputRuleMode::fixedFolder, folder}, type, m_folderPath,
        [this, alive = std::weak_ptr<int>(m_alive), remaining, folder](std::optional<OutputDestinationFailure> failure) {
            if (alive.expired()) return;
            if (failure) {
                fail(*failure);  // the types already set keep their rule
                return;
            }
            // The generation is not checked, so hiding the card does not stop the sequence; only a
            // failure or the model's end does.
            setRemaining(remaining, folder);
        });
}

void OutputInspectorCardModel::clearRules() { m_outputs.clearDirectoryRules(m_folderPath, reporting()); }

}  // namespace tovrin
