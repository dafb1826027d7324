// The launch mode of arguments and environment: the error order, the case
// rules of token and parent, "." and "..", a linked root and a root that is
// made only later.
#include "Tovrin/shell/app_launch_configuration.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <variant>

namespace tovrin {
namespace {

using Case = AppLaunchConfigurationError::Case;
// The same UUID in its two cases: the set-up names its folders with the lower-case form, while a
// resolved token is expected back in this upper-case form, whichever of the two the variable held.
constexpr const char* kToken = "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427";
constexpr const char* kLowerToken = "1b4e28ba-2fa1-4d2f-883f-0016d3cca427";

// A row fills either the mode or the error. The loop looks at the error first, so with an error
// set, the mode and root of that row are not compared.
struct Expected {
    std::optional<AppRuntimeMode> mode = std::nullopt;  // success
    std::optional<Case> error = std::nullopt;           // or this error
    // Compared in each error row, so leaving it empty also asserts that errors such as a bad token
    // or a conflict of modes name no variable.
    std::string variable = {};                          // of a missing-value error
    // Left empty it means that no payload is expected, as in the two production rows.
    std::string root = {};                              // the resolved root, relative to the folder
};

struct Row {
    const char* name;
    std::vector<std::string> arguments;
    // A row without HOME gets one from the loop, so HOME appears here only where it matters to the
    // result.
    LaunchEnvironment environment;  // "@" in a value stands for the temporary folder
    Expected expected;
};

// GoogleTest builds the fixture anew for each TEST_F, so the folders and links below belong to one
// test alone.
class LaunchResolve : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder / "TovrinUITests" / kLowerToken);
        std::filesystem::create_directories(folder / "TovrinDemoStudio" / kLowerToken);
        // This folder really exists, so on a case-sensitive file system the row that names it must
        // fail on the spelling of the parent and not on a missing folder.
        std::filesystem::create_directories(folder / "tovrinuitests" / kLowerToken);
        std::filesystem::create_directories(folder / "elsewhere" / "TovrinUITests" / kLowerToken);
        // Two kinds of link: "linked" hides a parent further up the path, while "shortcut" is
        // itself the root and bears neither the parent's name nor the token. Judged by its
        // spelling alone, "shortcut" would be refused; its row expects success, which holds only
        // if the link is followed before the names are compared.
        std::filesystem::create_symlink(folder / "elsewhere", folder / "linked");
        std::filesystem::create_symlink(folder / "TovrinUITests" / kLowerToken, folder / "shortcut");
    }

    // Turns "@/shortcut" into the temporary folder's path followed by "/shortcut". A value with no
    // "@", such as "/" or "bad", comes back unchanged.
    std::string resolved(const std::string& value) const {
        std::string out = value;
        for (auto at = out.find('@'); at != std::string::npos; at = out.find('@'))
            out.replace(at, 1, folder.path().string());
        return out;
    }

    test::TempFolder folder;
};

// Each row runs the whole of resolve. The error rows often hold a second mistake on purpose, so
// that they prove which check comes first and not merely that one fails.
TEST_F(LaunchResolve, OneTableOfModesErrorsAndRoots) {
    const std::string ui = std::string("@/TovrinUITests/") + kLowerToken;
    // The order the rows pin: flags, root present, token present, token well formed, then the
    // path. For example, the root "" comes with the token "bad" and must report the missing root,
    // and the root "/" comes with "not-a-uuid" and must report the token. Giving such a row a
    // correct second value would leave the order unproved.
    const std::vector<Row> rows{
        {"no flag ignores the variables", {"tovrin"}, {{"TOVRIN_UI_TEST_ROOT", "x"}}, {AppRuntimeMode::production}},
        {"a flag matches only whole", {"tovrin", "--ui-testing=1", "--demo"}, {}, {AppRuntimeMode::production}},
        {"both flags before any variable", {"tovrin", "--demo-studio", "--ui-testing"}, {},
         {std::nullopt, Case::conflictingConfinedModes}},
        {"an empty root is missing", {"tovrin", "--ui-testing"}, {{"TOVRIN_UI_TEST_ROOT", ""}, {"TOVRIN_UI_TEST_TOKEN", "bad"}},
         {std::nullopt, Case::missingUITestValue, "TOVRIN_UI_TEST_ROOT"}},
        {"the root before the token", {"tovrin", "--demo-studio"}, {},
         {std::nullopt, Case::missingDemoStudioValue, "TOVRIN_DEMO_STUDIO_ROOT"}},
        {"then the token", {"tovrin", "--ui-testing"}, {{"TOVRIN_UI_TEST_ROOT", ui}},
         {std::nullopt, Case::missingUITestValue, "TOVRIN_UI_TEST_TOKEN"}},
        {"the token before the path", {"tovrin", "--ui-testing"},
         {{"TOVRIN_UI_TEST_ROOT", "/"}, {"TOVRIN_UI_TEST_TOKEN", "not-a-uuid"}}, {std::nullopt, Case::invalidUITestToken}},
        {"a demo token", {"tovrin", "--demo-studio"},
         {{"TOVRIN_DEMO_STUDIO_ROOT", "/x"}, {"TOVRIN_DEMO_STUDIO_TOKEN", " 1B4E28BA-2FA1-4D2F-883F-0016D3CCA427"}},
         {std::nullopt, Case::invalidDemoStudioToken}},
        {"an upper-case token names a lower-case folder", {"tovrin", "--ui-testing"},
         {{"TOVRIN_UI_TEST_ROOT", ui}, {"TOVRIN_UI_TEST_TOKEN", kToken}},
         {AppRuntimeMode::uiTesting, std::nullopt, "", std::string("TovrinUITests/") + kLowerToken}},
        {"TOKEN/../TOKEN and . standardise", {"tovrin", "--ui-testing"},
         {{"TOVRIN_UI_TEST_ROOT", ui + "/./../" + kLowerToken + "/"}, {"TOVRIN_UI_TEST_TOKEN", kLowerToken}},
         {AppRuntimeMode::uiTesting, std::nullopt, "", std::string("TovrinUITests/") + kLowerToken}},
        {"the parent's name is case-sensitive", {"tovrin", "--ui-testing"},
         {{"TOVRIN_UI_TEST_ROOT", std::string("@/tovrinuitests/") + kLowerToken}, {"TOVRIN_UI_TEST_TOKEN", kToken}},
         {std::nullopt, Case::invalidUITestRoot}},
        {"a folder not named by the token", {"tovrin", "--ui-testing"},
         {{"TOVRIN_UI_TEST_ROOT", "@/TovrinUITests/other"}, {"TOVRIN_UI_TEST_TOKEN", kToken}},
         {std::nullopt, Case::invalidUITestRoot}},
        {"Demo Studio refuses the UI-test parent", {"tovrin", "--demo-studio"},
         {{"TOVRIN_DEMO_STUDIO_ROOT", ui}, {"TOVRIN_DEMO_STUDIO_TOKEN", kToken}}, {std::nullopt, Case::invalidDemoStudioRoot}},
        {"Demo Studio in its own parent", {"tovrin", "--demo-studio"},
         {{"TOVRIN_DEMO_STUDIO_ROOT", std::string("@/TovrinDemoStudio/") + kLowerToken}, {"TOVRIN_DEMO_STUDIO_TOKEN", kToken}},
         {AppRuntimeMode::demoStudio, std::nullopt, "", std::string("TovrinDemoStudio/") + kLowerToken}},
        {"a linked parent is judged resolved", {"tovrin", "--ui-testing"},
         {{"TOVRIN_UI_TEST_ROOT", std::string("@/linked/TovrinUITests/") + kLowerToken}, {"TOVRIN_UI_TEST_TOKEN", kToken}},
         {AppRuntimeMode::uiTesting, std::nullopt, "", std::string("elsewhere/TovrinUITests/") + kLowerToken}},
        {"a linked root is judged by its target", {"tovrin", "--ui-testing"},
         {{"TOVRIN_UI_TEST_ROOT", "@/shortcut"}, {"TOVRIN_UI_TEST_TOKEN", kToken}},
         {AppRuntimeMode::uiTesting, std::nullopt, "", std::string("TovrinUITests/") + kLowerToken}},
        {"a root made later, under a linked parent", {"tovrin", "--ui-testing"},
         {{"TOVRIN_UI_TEST_ROOT", "@/linked/new/TovrinUITests/" + std::string(kLowerToken)}, {"TOVRIN_UI_TEST_TOKEN", kToken}},
         {AppRuntimeMode::uiTesting, std::nullopt, "", "elsewhere/new/TovrinUITests/" + std::string(kLowerToken)}},
        {"the home folder is refused", {"tovrin", "--ui-testing"},
         {{"TOVRIN_UI_TEST_ROOT", ui}, {"TOVRIN_UI_TEST_TOKEN", kToken}, {"HOME", ui}},
         {std::nullopt, Case::invalidUITestRoot}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LaunchEnvironment environment;
        // The values of HOME pass through the same replacement, so the last row's home and its
        // root become the same absolute path.
        for (const auto& [key, value] : row.environment) environment[key] = resolved(value);
        // Keeps the home folder out of the rows that do not test it: a path that should not exist
        // cannot coincide with a root under the temporary folder.
        if (!environment.count("HOME")) environment["HOME"] = "/nonexistent-home";
        if (row.expected.error) {
            try {
                AppLaunchConfiguration::resolve(row.arguments, environment);
                // Reached only when resolve returns without throwing. An exception of another type
                // is not caught here and ends the test as a failure.
                ADD_FAILURE() << "resolved";
            } catch (const AppLaunchConfigurationError& error) {
                EXPECT_EQ(error.errorCase(), *row.expected.error) << error.caseName();
                // Tells the two missing-value outcomes apart: the case is the same for root and
                // token, and only the variable shows which was missed.
                EXPECT_EQ(error.variableName(), row.expected.variable);
            }
            continue;
        }
        // No catch is needed for a success row: an unexpected throw leaves the loop and fails the
        // test, with the later rows not run.
        const auto configuration = AppLaunchConfiguration::resolve(row.arguments, environment);
        EXPECT_EQ(configuration.mode(), *row.expected.mode);
        if (row.expected.root.empty()) {
            EXPECT_FALSE(configuration.payload());
            continue;
        }
        // ASSERT and not EXPECT, because the lines below dereference the payload; a failure here
        // ends the test and not just this row.
        ASSERT_TRUE(configuration.payload());
        // The temporary folder may itself lie behind a link, so the expected path starts from its
        // real location. The root under "@/linked/new" must then equal
        // real/elsewhere/new/TovrinUITests/ and the token, although "new" was never created.
        const auto real = std::filesystem::canonical(folder.path());
        EXPECT_EQ(configuration.payload()->rootURL, real / row.expected.root);
        EXPECT_EQ(configuration.payload()->token.string(), kToken);
    }
}

// The missing-value texts carry the variable's name, so they are tried once per mode and with both
// a token and a root; the other three cases are built without a variable and have fixed sentences.
TEST(LaunchConfigurationError, DescriptionsAndNativeCodes) {
    const std::vector<std::pair<AppLaunchConfigurationError, std::string>> rows{
        {AppLaunchConfigurationError(Case::missingUITestValue, "TOVRIN_UI_TEST_TOKEN"),
         "UI testing requires TOVRIN_UI_TEST_TOKEN."},
        {AppLaunchConfigurationError(Case::missingDemoStudioValue, "TOVRIN_DEMO_STUDIO_ROOT"),
         "Demo Studio requires TOVRIN_DEMO_STUDIO_ROOT."},
        {AppLaunchConfigurationError(Case::invalidUITestRoot),
         "The UI-test root is outside Tovrin's confined test directory."},
        {AppLaunchConfigurationError(Case::conflictingConfinedModes),
         "Tovrin cannot launch in UI-test and Demo Studio modes together."},
        {AppLaunchConfigurationError(Case::invalidDemoStudioRoot),
         "The Demo Studio root is outside its confined session directory."},
    };
    for (const auto& [error, description] : rows) EXPECT_EQ(error.description(), description) << error.caseName();
}

}  // namespace
}  // namespace tovrin
