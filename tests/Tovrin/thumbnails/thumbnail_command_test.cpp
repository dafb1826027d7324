// tovrin-dev thumbnail get and folder, run as built: their JSON, their
// refusals, and repeated requests sharing one generation per file.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace tovrin {
namespace {

// Builds a media folder of four entries afresh for each test: two pictures, a text file and a FIFO
// with a picture's name.
class ThumbnailCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(folder / "media");
        QImage photo(640, 320, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        QImageWriter writer(QString::fromStdString(media("turned.jpg").string()), "jpeg");
        // Leaves the stored pixels at 640 × 320 and writes only an orientation tag, so a reader
        // that ignores the tag would produce a wide thumbnail.
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(photo));
        ASSERT_TRUE(photo.save(QString::fromStdString(media("plain.png").string()), "PNG"));
        std::ofstream(media("notes.txt")) << "text";
        // Opening a FIFO for reading normally blocks until a writer comes, so a tool that tried to
        // decode this one would hang.
        ASSERT_EQ(::mkfifo(media("pipe.jpg").c_str(), 0600), 0);
    }
    std::filesystem::path media(const std::string& name) const { return folder / "media" / name; }
    test::ToolResult run(const std::vector<std::string>& args) const {
        // The offscreen platform lets the tool start without a display.
        return test::runTovrinDev(args, {{"QT_QPA_PLATFORM", "offscreen"}}, folder.path());
    }

    test::TempFolder folder;
};

TEST_F(ThumbnailCommand, GetPrintsTheThumbnailAndWhereItCameFrom) {
    const auto out = folder / "out.png";
    const test::ToolResult picture = run({"thumbnail", "get", media("turned.jpg").string(), "--bucket", "grid", "--out", out.string()});
    ASSERT_EQ(picture.exitCode, 0) << picture.err;
    const auto json = nlohmann::json::parse(picture.out);
    const std::string cacheName = json.at("cacheName");
    EXPECT_TRUE(cacheName.starts_with(media("turned.jpg").string() + "|grid|")) << cacheName;
    // The text after the last bar is the date part, and the bar is kept in the comparison; "|0.0"
    // would mean that no date was read.
    EXPECT_NE(cacheName.substr(cacheName.rfind('|')), "|0.0");  // the file's date
    EXPECT_EQ(json.at("isFinal"), true);
    // The height limits the fit: 360 / 640 = 0.5625, and 320 × 0.5625 = 180.
    EXPECT_EQ(json.at("width"), 180);  // upright: 320 × 640 fitted into 480 × 360
    EXPECT_EQ(json.at("height"), 360);
    EXPECT_EQ(json.at("partials"), 0);
    EXPECT_EQ(json.at("source"), "generated");
    EXPECT_EQ(QImage(QString::fromStdString(out.string())).size(), QSize(180, 360));

    for (const char* name : {"notes.txt", "pipe.jpg"}) {
        const test::ToolResult icon = run({"thumbnail", "get", media(name).string(), "--bucket", "galleryStrip"});
        // Falling back to an icon is a success for the command; source and isFinal are what tell
        // it from a real thumbnail.
        ASSERT_EQ(icon.exitCode, 0) << icon.err;
        const auto iconJson = nlohmann::json::parse(icon.out);
        EXPECT_EQ(iconJson.at("source"), "icon") << name;
        EXPECT_EQ(iconJson.at("isFinal"), false) << name;
        EXPECT_EQ(iconJson.at("width"), 280) << name;
        EXPECT_EQ(iconJson.at("height"), 200) << name;
    }
}

TEST_F(ThumbnailCommand, BadArgumentsAndMissingFilesFailWithAMessage) {
    const std::vector<std::vector<std::string>> cases = {
        {"thumbnail", "get", media("missing.jpg").string(), "--bucket", "grid"},
        {"thumbnail", "get", media("plain.png").string(), "--bucket", "huge"},
        {"thumbnail", "get", media("plain.png").string()},
        {"thumbnail", "get", media("plain.png").string(), "--bucket", "grid", "--limit-seconds", "0"},
        {"thumbnail", "folder", (folder / "nowhere").string(), "--bucket", "grid"},
        {"thumbnail", "folder", (folder / "media").string(), "--bucket", "grid", "--repeat", "0"},
    };
    for (const auto& args : cases) {
        const test::ToolResult result = run(args);
        // args[2] is the path or folder and the last argument is usually the faulty option, which
        // together identify the failing case.
        EXPECT_NE(result.exitCode, 0) << args[2] << " " << args.back();
        EXPECT_NE(result.err.find("tovrin-dev: "), std::string::npos) << result.err;
    }
}

TEST_F(ThumbnailCommand, FolderRequestsShareOneGenerationPerFile) {
    const test::ToolResult result = run({"thumbnail", "folder", (folder / "media").string(), "--bucket", "grid", "--repeat", "4"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json.at("files"), 4);
    // Four files asked for four times each.
    EXPECT_EQ(json.at("requests"), 16);
    // Every file starts one generation, including the two that end as icons.
    EXPECT_EQ(json.at("generationsStarted"), 4);
    EXPECT_EQ(json.at("generated"), 2);
    EXPECT_EQ(json.at("icons"), 2);
    EXPECT_EQ(json.at("timedOut"), 0);
    EXPECT_EQ(json.at("withoutImage"), 0);
    // The kind follows the name, so pipe.jpg counts as a picture beside turned.jpg and plain.png
    // although it ends as an icon. Only notes.txt has no kind.
    EXPECT_EQ(json.at("kinds").at("picture"), 3);
    EXPECT_EQ(json.at("kinds").at("none"), 1);
    EXPECT_GE(json.at("elapsedSeconds").get<double>(), 0);
}

}  // namespace
}  // namespace tovrin
