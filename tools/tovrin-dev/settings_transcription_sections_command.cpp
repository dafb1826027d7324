// What the transcription settings' Engine and Overview sections show,
// without windows:
//
//   settings engine-status [--model-root DIR] [--locale CURRENT] [--preference ID]
//                          [--fixture | --table-provider FILE | --model-dir DIR]
//   settings overview --support DIR
//
// engine-status reads the speech engine as the Engine section does (the
// language options with their labels, the chosen value, the resolved locale
// and whether its model is installed) and the embedding provider's assets;
// without --preference the stored language choice of the preferences is
// used, as the application does. overview runs one refresh of the
// administration model over a support folder's database files and prints
// the four tiles and the folded detail rows.
#include "command_registry.h"
#include "core_application.h"
#include "embedding_provider_option.h"
#include "speech_engine_option.h"

#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/transcriptionsettings/transcription_settings_sections.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tovrin::dev {
namespace {

namespace fs = std::filesystem;

Json modelStatusJson(const char* title, ModelInstallState state, const std::string& detail) {
    const ModelStatusAppearance look = modelStatusAppearance(state);
    return {{"title", title},
            {"detail", detail},
            {"state", modelInstallStateName(state)},
            {"status", look.text},
            {"symbol", look.symbol},
            {"tooltip", modelStatusTooltip(title)}};
}

int engineStatusCommand(Arguments& a) {
    if (const auto root = a.value("model-root"); root && !fs::is_directory(*root))
        throw CommandError("no speech model folder at " + *root);
    SpeechAnalyzerEngine::Configuration configuration = speechEngineConfigurationFrom(a);
    // The engine reads the stored choice by default; the picker shows the same.
    if (const auto preference = a.value("preference"))
        configuration.localePreference = [value = *preference] { return std::optional<std::string>(value); };
    else
        configuration.localePreference = &TranscriptIntelligenceCapability::storedLocalePreference;
    const std::string chosen = configuration.localePreference().value_or(kAutomaticLocalePreference);
    const std::shared_ptr<EmbeddingProviding> provider = embeddingProviderFrom(a);
    const SpeechAnalyzerEngine engine(configuration);

    const std::vector<std::string> supported = engine.supportedLocaleIdentifiers();
    Json options = Json::array();
    for (const LocaleOption& option : localeOptions(supported))
        options.push_back({{"value", option.value}, {"label", option.label}});
    bool chosenIsOffered = false;
    for (const LocaleOption& option : localeOptions(supported)) chosenIsOffered |= option.value == chosen;

    std::optional<SpeechAnalyzerEngine::AssetStatus> speech;
    try {
        speech = engine.assetStatus();
    } catch (...) {
        speech.reset();
    }
    ModelInstallState embedding;
    try {
        embedding = provider->assetsAreAvailable();
    } catch (...) {
        embedding = false;
    }
    const ModelInstallState speechState = speech ? ModelInstallState(speech->installed) : std::nullopt;
    printJson({{"supportedLocaleIdentifiers", supported},
               {"options", options},
               {"chosen", chosen},
               // A stored language the engine does not offer leaves the picker without a selection.
               {"chosenIsOffered", chosenIsOffered},
               {"resolvedLocale", speech ? Json(speech->localeIdentifier) : Json()},
               {"installed", speech ? Json(speech->installed) : Json()},
               {"speech", modelStatusJson(kSpeechModelTitle, speechState,
                                          speech ? speech->localeIdentifier : std::string(kMissingFigure))},
               {"embedding", modelStatusJson(kEmbeddingModelTitle, embedding, kEmbeddingModelDetail)},
               {"prepareModelsEnabled", prepareModelsEnabled(false, speech, embedding)}});
    return 0;
}

int overviewCommand(Arguments& a) {
    const fs::path support = a.required("support");
    std::error_code error;
    if (!fs::is_directory(support, error))
        throw CommandError("not a support folder (no such directory): " + support.string());
    ensureCoreApplication();
    test::TempFolder config;
    test::AppStateServices::Options options;
    options.takesLease = false;
    options.withVisualSearch = false;
    test::AppStateServices services(support, config / "config", options);
    // The coverage applies only where there is a text embedding model.
    services.inputs.embeddingProvider = embeddingProviderFrom(a);
    std::unique_ptr<AppState> state = services.makeState();
    TranscriptionAdminModel::Environment environment = TranscriptionAdminModel::Environment::system();
    environment.supportDirectory = [support] { return std::optional<fs::path>(support); };
    TranscriptionAdminModel model(state.get(), environment);
    const auto refresh = model.refresh();
    if (!awaitCondition([&] { return refresh.isFinished(); })) throw CommandError("the refresh did not finish");
    if (const auto& message = model.loadErrorMessage()) throw CommandError("the figures could not be read: " + *message);
    const OverviewFigures figures = overviewFigures(model);
    printJson({{"tiles",
                {{"intelligenceFolders", figures.intelligenceFolders},
                 {"transcribedFiles", figures.transcribedFiles},
                 {"indexedDuration", figures.indexedDuration},
                 {"relatedSearchCoverage", figures.relatedSearchCoverage}}},
               {"details",
                {{"transcriptSegments", figures.transcriptSegments},
                 {"transcriptIndex", figures.transcriptIndex},
                 {"intelligenceDatabases", figures.intelligenceDatabases}}},
               {"hasLoaded", model.hasLoaded()}});
    return 0;
}

TOVRIN_DEV_COMMAND("settings engine-status",
                   "What the Engine section shows: the language options, the chosen and resolved locale, both "
                   "model rows: [--model-root DIR] [--locale CURRENT] [--preference ID] [--fixture | "
                   "--table-provider FILE | --model-dir DIR]",
                   (std::vector<std::string>{"fixture"}), engineStatusCommand);
TOVRIN_DEV_COMMAND("settings overview",
                   "The Overview section's tiles and detail rows from a support folder's databases: --support DIR "
                   "[--fixture|--table-provider FILE|--model-dir DIR] (the text embedding provider; default this "
                   "computer's)",
                   (std::vector<std::string>{"fixture"}),
                   overviewCommand);

}  // namespace
}  // namespace tovrin::dev
