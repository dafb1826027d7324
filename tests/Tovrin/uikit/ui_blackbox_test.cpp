// The black-box runner: tovrin-design-demo under Xvfb, found through its
// probes, typed into and quit with xdotool, photographed with ImageMagick.
#include "Tovrin/design/design.h"

#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/tool_runner.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace tovrin {
namespace {

int runBlackbox(const std::vector<std::string>& args, const test::TempFolder& folder, std::string* errors) {
    std::string command = test::shellQuote(std::string(test::kSourceDir) + "/tests/support/ui-blackbox.sh");
    for (const auto& arg : args) command += " " + test::shellQuote(arg);
    command += " -- " + test::shellQuote(std::string(test::kBinaryDir) + "/bin/tovrin-design-demo");
    const auto err = folder / "stderr.txt";
    // A private home for the demo's settings and runtime files.
    const auto home = folder / "home";
    std::filesystem::create_directories(home);
    command = "env HOME=" + test::shellQuote(home.string()) + " XDG_RUNTIME_DIR= " + command + " 2>" +
              test::shellQuote(err.string());
    const int status = std::system(command.c_str());
    std::ifstream in(err);
    errors->assign(std::istreambuf_iterator<char>(in), {});
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UiBlackbox, TheDemoIsFoundByItsProbeDrivenAndPhotographed) {
    test::TempFolder folder;
    const std::string shot = (folder / "screen.png").string();
    std::string errors;
    const int status = runBlackbox({"--probe", "design-demo.state=ready", "--type", "harbour", "--probe",
                                    "design-demo.typed=harbour", "--shot", shot, "--key", "ctrl+q"},
                                   folder, &errors);
    ASSERT_EQ(status, 0) << errors;
    const QImage screen(QString::fromStdString(shot));
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(screen.size(), QSize(1280, 800));
    // The window (1180 wide, at the origin without a window manager) in the
    // light scheme's window colour; the bare root beyond it.
    EXPECT_EQ(screen.pixelColor(3, 3).rgb(), appKitColor(TovrinColorRole::window, TovrinDesignContext()).rgb());
    EXPECT_NE(screen.pixelColor(1250, 400).rgb(), screen.pixelColor(3, 3).rgb());
}

TEST(UiBlackbox, AProbeThatNeverComesEndsTheRunWithinItsBound) {
    test::TempFolder folder;
    std::string errors;
    const int status = runBlackbox({"--timeout", "3", "--probe", "design-demo.state=never"}, folder, &errors);
    EXPECT_EQ(status, 124) << errors;
    EXPECT_NE(errors.find("wait: probe design-demo.state=never: not seen within 3s"), std::string::npos) << errors;
    // What it saw then: the probes shown (the demo's, once it has started).
    EXPECT_NE(errors.find("wait: saw:\nprobes present:\n"), std::string::npos) << errors;
}

}  // namespace
}  // namespace tovrin
