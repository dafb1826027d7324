// The launch configuration of any arguments and environment values: it
// resolves or throws one of its own errors, and a confined root it accepts is
// absolute, standardised, named by its token and inside the mode's parent.
// Input: the flags (one byte), then the root, the token and HOME, each ended by a NUL.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/shell/app_launch_configuration.h"

#include <algorithm>
#include <cctype>
#include <string>

using namespace tovrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const unsigned flags = input.choice(4);
    std::vector<std::string> arguments{"tovrin"};
    if (flags & 1) arguments.emplace_back(AppLaunchConfiguration::kUITestingArgument);
    if (flags & 2) arguments.emplace_back(AppLaunchConfiguration::kDemoStudioArgument);
    const std::string root(input.text()), token(input.text()), home(input.text());
    const bool demo = flags == 2;
    LaunchEnvironment environment{{demo ? "TOVRIN_DEMO_STUDIO_ROOT" : "TOVRIN_UI_TEST_ROOT", root},
                                  {demo ? "TOVRIN_DEMO_STUDIO_TOKEN" : "TOVRIN_UI_TEST_TOKEN", token},
                                  {"HOME", home}};
    try {
        const auto configuration = AppLaunchConfiguration::resolve(arguments, environment);
        TOVRIN_FUZZ_CHECK((configuration.mode() == AppRuntimeMode::production) == (flags == 0));
        if (const auto& payload = configuration.payload()) {
            const auto& path = payload->rootURL;
            TOVRIN_FUZZ_CHECK(path.is_absolute());
            for (const auto& part : path) TOVRIN_FUZZ_CHECK(part != "." && part != "..");
            std::string name = path.filename().string();
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            TOVRIN_FUZZ_CHECK(name == payload->token.lowercase());
            TOVRIN_FUZZ_CHECK(path.parent_path().filename() ==
                              (demo ? AppLaunchConfiguration::kDemoStudioParentName : AppLaunchConfiguration::kUITestParentName));
        }
    } catch (const AppLaunchConfigurationError& error) {
        TOVRIN_FUZZ_CHECK(flags != 0);
        TOVRIN_FUZZ_CHECK(!error.description().empty());
    }
    return 0;
}
