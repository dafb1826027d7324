#pragma once
// Which of the three modes a launch runs in, chosen from the process's
// arguments and environment before anything else is built: production, UI
// testing ("--ui-testing") or Demo Studio ("--demo-studio"). The confined
// modes name a root folder (TOVRIN_UI_TEST_ROOT / TOVRIN_DEMO_STUDIO_ROOT)
// whose own name is the run's token (TOVRIN_UI_TEST_TOKEN /
// TOVRIN_DEMO_STUDIO_TOKEN) and whose parent is named "TovrinUITests" /
// "TovrinDemoStudio".
//
//   auto configuration = AppLaunchConfiguration::resolve(arguments, environment);   // throws AppLaunchConfigurationError
//   if (configuration.mode() == AppRuntimeMode::production) ...
//
// Pure but for reading the disk to resolve links; any thread.

#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QSettings;

namespace tovrin {

using LaunchEnvironment = std::map<std::string, std::string>;

class AppLaunchConfigurationError : public std::runtime_error {
public:
    // In their declared order; the order is the error's native code.
    enum class Case {
        missingUITestValue = 0,
        missingDemoStudioValue,
        invalidUITestToken,
        invalidUITestRoot,
        invalidUITestSystemOpenFixture,
        invalidUITestOutputDirectory,
        unableToCreateUITestRoot,
        unableToCreateDefaultsSuite,
        conflictingConfinedModes,
        invalidDemoStudioToken,
        invalidDemoStudioRoot,
    };
    static constexpr const char* kDomain = "Tovrin.AppLaunchConfigurationError";

    // variableName: the missing variable of the two missing-value cases.
    explicit AppLaunchConfigurationError(Case errorCase, std::string variableName = {});

    Case errorCase() const { return m_case; }
    const std::string& variableName() const { return m_variableName; }
    // The user-facing description (also what()).
    std::string description() const { return what(); }
    // "missingUITestValue", ...
    const char* caseName() const;

    friend bool operator==(const AppLaunchConfigurationError& a, const AppLaunchConfigurationError& b) {
        return a.m_case == b.m_case && a.m_variableName == b.m_variableName;
    }

private:
    Case m_case;
    std::string m_variableName;
};

// The payload of the confined modes, and the confined root's folders
// (confined_launch_configuration.cpp).
struct UITestLaunchConfiguration {
    static constexpr const char* kLibraryFolder = "Library";
    static constexpr const char* kDestinationLibraryFolder = "Destination Library";
    static constexpr const char* kSupportFolder = "Application Support";
    static constexpr const char* kCachesFolder = "Caches";
    static constexpr const char* kOutputsFolder = "Outputs";
    static constexpr const char* kTrashFolder = "Trash";
    static constexpr const char* kDefaultsSuitePrefix = "com.tovrin.mac.uitests.";

    std::filesystem::path rootURL;  // absolute, standardised, links resolved
    Uuid token;
    friend bool operator==(const UITestLaunchConfiguration&, const UITestLaunchConfiguration&) = default;

    std::filesystem::path libraryURL() const { return rootURL / kLibraryFolder; }
    std::filesystem::path destinationLibraryURL() const { return rootURL / kDestinationLibraryFolder; }
    std::filesystem::path supportURL() const { return rootURL / kSupportFolder; }
    std::filesystem::path cachesURL() const { return rootURL / kCachesFolder; }
    std::filesystem::path outputsURL() const { return rootURL / kOutputsFolder; }
    std::filesystem::path trashURL() const { return rootURL / kTrashFolder; }

    // The root, then Library, Destination Library, Application Support,
    // Caches, Outputs and Trash, each with its parents (an existing folder is
    // fine). The first failure throws unableToCreateUITestRoot; what was made stays.
    void prepareConfinedDirectories() const;
    // "com.tovrin.mac.uitests.<token in lower case>".
    std::string defaultsSuiteName() const;
    // The suite's file: inside the root, <support>/<suite name>.conf, so
    // nothing of the run is kept outside it.
    std::filesystem::path defaultsSuiteFile() const;
    // The run's preferences, emptied (every launch starts with none) and
    // written back; unableToCreateDefaultsSuite when the file cannot be
    // opened, emptied or written.
    std::shared_ptr<QSettings> makeIsolatedDefaults() const;
    // "TOVRIN_UI_TEST_SYSTEM_OPEN_FIXTURE": none when absent, else the file
    // of that bare name in Library (it need not exist);
    // invalidUITestSystemOpenFixture for "", ".", ".." or a name with "/".
    std::optional<std::filesystem::path> systemOpenFixtureURL(const LaunchEnvironment& environment) const;
    // "TOVRIN_UI_TEST_OUTPUT_RELATIVE_DIRECTORY": Outputs when absent, else
    // the relative path inside Library (no empty, "." or ".." piece, no
    // leading "/"); invalidUITestOutputDirectory otherwise.
    std::filesystem::path outputDirectoryURL(const LaunchEnvironment& environment) const;
};

// One argument or variable of the confined modes: its name, the values it
// takes, what it does and which part of the application reads it.
struct ConfinedLaunchVariable {
    const char* name;
    const char* value;
    const char* effect;
    const char* reader;
};

// Every argument and variable of the confined modes, each once.
std::span<const ConfinedLaunchVariable> confinedLaunchVariables();

class AppLaunchConfiguration {
public:
    static constexpr const char* kUITestingArgument = "--ui-testing";
    static constexpr const char* kDemoStudioArgument = "--demo-studio";
    static constexpr const char* kUITestParentName = "TovrinUITests";
    static constexpr const char* kDemoStudioParentName = "TovrinDemoStudio";

    static AppLaunchConfiguration production() { return {}; }
    static AppLaunchConfiguration uiTesting(UITestLaunchConfiguration payload) {
        return {AppRuntimeMode::uiTesting, std::move(payload)};
    }
    static AppLaunchConfiguration demoStudio(UITestLaunchConfiguration payload) {
        return {AppRuntimeMode::demoStudio, std::move(payload)};
    }

    // The mode of the arguments (flags matched as whole elements) and the
    // environment (values verbatim). Errors are checked in a fixed order:
    // conflicting flags before any variable, a missing root before a missing
    // token, the token before the root's path. A root that does not exist yet
    // is judged by its longest existing prefix with links resolved.
    static AppLaunchConfiguration resolve(const std::vector<std::string>& arguments,
                                          const LaunchEnvironment& environment);

    // The UI-testing delay before a folder's metadata is enriched, read once
    // per process from its own arguments and environment (any thread).
    static std::optional<double> slowFolderMetadataDelay();
    // The same rule on given values: only with "--ui-testing", the whole of
    // "TOVRIN_UI_TEST_SLOW_FOLDER_METADATA_SECONDS" a decimal number (no
    // white space, no "inf"), finite and positive.
    static std::optional<double> slowFolderMetadataDelay(const std::vector<std::string>& arguments,
                                                         const LaunchEnvironment& environment);
    // "TOVRIN_UI_TEST_PRODUCTION_INTELLIGENCE" is exactly "1".
    static bool usesProductionIntelligence(const LaunchEnvironment& environment);
    // "--demo-studio" and "TOVRIN_DEMO_STUDIO_READ_ONLY_SOURCE" is "1".
    static bool isDemoStudioReadOnlySource(const std::vector<std::string>& arguments,
                                           const LaunchEnvironment& environment);
    // The folder with its links resolved under "--demo-studio" with a
    // read-only source or "TOVRIN_DEMO_STUDIO_PRESENTED_LIBRARY" = "1";
    // otherwise unchanged.
    static std::filesystem::path presentedLibraryURL(const std::filesystem::path& folder,
                                                     const std::vector<std::string>& arguments,
                                                     const LaunchEnvironment& environment);

    AppRuntimeMode mode() const { return m_mode; }
    // The confined root and token; none in production.
    const std::optional<UITestLaunchConfiguration>& payload() const { return m_payload; }

    friend bool operator==(const AppLaunchConfiguration&, const AppLaunchConfiguration&) = default;

private:
    AppLaunchConfiguration() = default;
    AppLaunchConfiguration(AppRuntimeMode mode, UITestLaunchConfiguration payload)
        : m_mode(mode), m_payload(std::move(payload)) {}

    AppRuntimeMode m_mode = AppRuntimeMode::production;
    std::optional<UITestLaunchConfiguration> m_payload;
};

// The variable's value, verbatim; null when it is absent.
inline const std::string* launchVariable(const LaunchEnvironment& environment, const char* name) {
    const auto it = environment.find(name);
    return it == environment.end() ? nullptr : &it->second;
}
// The variable is present and exactly expected.
inline bool launchVariableIs(const LaunchEnvironment& environment, const char* name, const char* expected) {
    const std::string* value = launchVariable(environment, name);
    return value && *value == expected;
}

// The process's environment as a map (QProcessEnvironment's view of environ).
LaunchEnvironment processLaunchEnvironment();

// {"mode":"uiTesting","root":"/tmp/TovrinUITests/<token>","token":"<TOKEN>"};
// root and token are null in production.
Json encodeAppLaunchConfiguration(const AppLaunchConfiguration& configuration);

}  // namespace tovrin
