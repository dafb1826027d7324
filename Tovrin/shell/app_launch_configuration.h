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

#include "Tovrin/appstate/app_runtime_mode.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// The payload of the confined modes.
struct UITestLaunchConfiguration {
    std::filesystem::path rootURL;  // absolute, standardised, links resolved
    Uuid token;
    friend bool operator==(const UITestLaunchConfiguration&, const UITestLaunchConfiguration&) = default;
};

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

// The process's environment as a map (QProcessEnvironment's view of environ).
LaunchEnvironment processLaunchEnvironment();

// {"mode":"uiTesting","root":"/tmp/TovrinUITests/<token>","token":"<TOKEN>"};
// root and token are null in production.
Json encodeAppLaunchConfiguration(const AppLaunchConfiguration& configuration);

}  // namespace tovrin
