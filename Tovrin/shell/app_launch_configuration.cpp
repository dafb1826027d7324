/*
 * Decides from the arguments and environment which mode a launch runs in, and checks a confined
 * mode's root folder before handing it on. resolve() first picks the requested mode's variable
 * names, error cases and parent folder name, so both confined modes pass through the same checks.
 * The first check that fails throws an AppLaunchConfigurationError whose message is built from its
 * case. A configuration that passes carries the resolved root and the parsed token, which
 * encodeAppLaunchConfiguration() can turn into JSON.
 */
#include "Tovrin/shell/app_launch_configuration.h"

#include "Tovrin/files/standardized_path.h"

#include <QProcessEnvironment>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace tovrin {

namespace {

using Case = AppLaunchConfigurationError::Case;

// Only the two missing-value messages use the variable; the other cases ignore it.
std::string describe(Case errorCase, const std::string& variable) {
    switch (errorCase) {
    case Case::missingUITestValue: return "UI testing requires " + variable + ".";
    case Case::missingDemoStudioValue: return "Demo Studio requires " + variable + ".";
    case Case::invalidUITestToken: return "The UI-test root token is invalid.";
    case Case::invalidUITestRoot: return "The UI-test root is outside Tovrin's confined test directory.";
    case Case::invalidUITestSystemOpenFixture:
        return "The UI-test system-open fixture must be a filename inside the confined library.";
    case Case::invalidUITestOutputDirectory: return "The UI-test output directory must stay inside the confined library.";
    case Case::unableToCreateUITestRoot: return "Tovrin could not prepare the confined UI-test directory.";
    case Case::unableToCreateDefaultsSuite: return "Tovrin could not create the isolated UI-test preferences suite.";
    case Case::conflictingConfinedModes: return "Tovrin cannot launch in UI-test and Demo Studio modes together.";
    case Case::invalidDemoStudioToken: return "The Demo Studio session token is invalid.";
    case Case::invalidDemoStudioRoot: return "The Demo Studio root is outside its confined session directory.";
    }
    // Reached only by a value outside the enumeration. With no default label, a compiler can warn
    // when a new case has no message.
    return {};
}

// The variable's value when it is present and not empty.
std::optional<std::string> nonEmpty(const LaunchEnvironment& environment, const char* name) {
    const auto it = environment.find(name);
    // A variable set to "" counts as absent, so an empty TOVRIN_UI_TEST_ROOT gives
    // missingUITestValue, not invalidUITestRoot.
    if (it == environment.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

std::string lowercased(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// HOME wins over the password database. When neither gives a folder the result is empty, which
// equals no absolute root in resolve().
std::string homeDirectory(const LaunchEnvironment& environment) {
    if (const auto home = nonEmpty(environment, "HOME")) return standardizedPath(*home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return standardizedPath(entry->pw_dir);
    return {};
}

// What differs between the confined modes. It is filled by position, and the three cases share one
// type, so a swapped pair would still compile and report the wrong error.
struct ModeNames {
    Case missing, invalidToken, invalidRoot;
    const char* rootVariable;
    const char* tokenVariable;
    const char* parentName;
};

}  // namespace

// The base class is initialised before the members, so describe() reads variableName before it is
// moved from.
AppLaunchConfigurationError::AppLaunchConfigurationError(Case errorCase, std::string variableName)
    : std::runtime_error(describe(errorCase, variableName)), m_case(errorCase), m_variableName(std::move(variableName)) {}

const char* AppLaunchConfigurationError::caseName() const {
    switch (m_case) {
    case Case::missingUITestValue: return "missingUITestValue";
    case Case::missingDemoStudioValue: return "missingDemoStudioValue";
    case Case::invalidUITestToken: return "invalidUITestToken";
    case Case::invalidUITestRoot: return "invalidUITestRoot";
    case Case::invalidUITestSystemOpenFixture: return "invalidUITestSystemOpenFixture";
    case Case::invalidUITestOutputDirectory: return "invalidUITestOutputDirectory";
    case Case::unableToCreateUITestRoot: return "unableToCreateUITestRoot";
    case Case::unableToCreateDefaultsSuite: return "unableToCreateDefaultsSuite";
    case Case::conflictingConfinedModes: return "conflictingConfinedModes";
    case Case::invalidDemoStudioToken: return "invalidDemoStudioToken";
    case Case::invalidDemoStudioRoot: return "invalidDemoStudioRoot";
    }
    return "";
}

AppLaunchConfiguration AppLaunchConfiguration::resolve(const std::vector<std::string>& arguments,
                                                       const LaunchEnvironment& environment) {
    const auto contains = [&](const char* flag) {
        return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
    };
    const bool uiTesting = contains(kUITestingArgument);
    const bool demoStudio = contains(kDemoStudioArgument);
    if (uiTesting && demoStudio) throw AppLaunchConfigurationError(Case::conflictingConfinedModes);
    // Without either flag the environment is never read, so a leftover TOVRIN_UI_TEST_ROOT has no
    // effect on a production launch.
    if (!uiTesting && !demoStudio) return production();

    const ModeNames names = uiTesting
                                ? ModeNames{Case::missingUITestValue, Case::invalidUITestToken, Case::invalidUITestRoot,
                                            "TOVRIN_UI_TEST_ROOT", "TOVRIN_UI_TEST_TOKEN", kUITestParentName}
                                : ModeNames{Case::missingDemoStudioValue, Case::invalidDemoStudioToken,
                                            Case::invalidDemoStudioRoot, "TOVRIN_DEMO_STUDIO_ROOT",
                                            "TOVRIN_DEMO_STUDIO_TOKEN", kDemoStudioParentName};
    const auto rootValue = nonEmpty(environment, names.rootVariable);
    // Root and token share one missing case; the variable name tells them apart, both in the
    // message and in operator==.
    if (!rootValue) throw AppLaunchConfigurationError(names.missing, names.rootVariable);
    const auto tokenValue = nonEmpty(environment, names.tokenVariable);
    if (!tokenValue) throw AppLaunchConfigurationError(names.missing, names.tokenVariable);
    const auto token = Uuid::parse(*tokenValue);
    if (!token) throw AppLaunchConfigurationError(names.invalidToken);

    // Standardised first, so "TOKEN/../TOKEN" is the plain folder; then the
    // links of the part that exists are resolved (the root may be made later).
    std::filesystem::path root(*rootValue);
    // A relative root counts from the working directory: "TovrinUITests/<token>" started in /tmp
    // becomes /tmp/TovrinUITests/<token>.
    if (root.is_relative()) root = std::filesystem::current_path() / root;
    const std::filesystem::path resolved(resolvedPath(std::filesystem::path(standardizedPath(root.string()))));

    // The tests below judge the resolved path, not the text given: a link
    // /tmp/TovrinUITests/<token> pointing to /srv/data is refused, because the folder's name is
    // then "data".
    const std::string text = resolved.string();
    // Both sides are lower case, so the folder and the token variable may differ in case. The
    // parent's name must match exactly.
    const bool namedByToken = lowercased(resolved.filename().string()) == token->lowercase();
    const bool inParent = resolved.parent_path().filename().string() == names.parentName;
    // Refuses only "/" and the home folder itself; a root deeper inside home passes this test.
    const bool outsideHome = text != "/" && text != homeDirectory(environment);
    if (!namedByToken || !inParent || !outsideHome) throw AppLaunchConfigurationError(names.invalidRoot);

    UITestLaunchConfiguration payload{resolved, *token};
    return uiTesting ? AppLaunchConfiguration::uiTesting(std::move(payload))
                     : AppLaunchConfiguration::demoStudio(std::move(payload));
}

LaunchEnvironment processLaunchEnvironment() {
    LaunchEnvironment environment;
    const auto system = QProcessEnvironment::systemEnvironment();
    // Names and values pass through QString and come out as UTF-8. The map is a snapshot, so later
    // changes to the environment do not reach it.
    for (const auto& key : system.keys()) environment[key.toStdString()] = system.value(key).toStdString();
    return environment;
}

Json encodeAppLaunchConfiguration(const AppLaunchConfiguration& configuration) {
    const auto& payload = configuration.payload();
    // All three keys are written in every mode. The token comes from the parsed value, so its case
    // can differ from that of the folder name in root.
    return Json{{"mode", rawValue(configuration.mode())},
                {"root", payload ? Json(payload->rootURL.string()) : Json(nullptr)},
                {"token", payload ? Json(payload->token.string()) : Json(nullptr)}};
}

}  // namespace tovrin
