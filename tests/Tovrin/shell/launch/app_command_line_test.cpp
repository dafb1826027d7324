// What `tovrin` is asked on its command line, the paths outside input may
// carry, the build information it reports, its desktop entry and the update
// commands of the Help menu and the settings.
#include "Tovrin/externalopen/external_open_router.h"
#include "Tovrin/desktopentry/desktop_entry.h"
#include "Tovrin/shell/app_command_line.h"
#include "Tovrin/shell/app_info_commands.h"
#include "Tovrin/shell/build_information.h"
#include "Tovrin/shell/tovrin_desktop_file.h"

#include "tests/support/fake_update_service.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using Path = std::filesystem::path;
using Action = AppCommandLine::Action;

TEST(AppCommandLine, ActionsAndPaths) {
    struct Row {
        std::vector<std::string> arguments;
        Action action;
        std::vector<Path> paths;
    };
    // Clips/./ is the same file as Clips and is dropped, and ../up against /home/u becomes
    // /home/up. The first action flag wins, so --transcribe-once with a later --open stays
    // transcribeOnce and takes both files. An unknown dash argument such as -style vanishes, but
    // after -- everything is a path, even --open. file:relative has no absolute path and is
    // dropped like the other schemes; %FF becomes the single byte 0xFF, although that is not
    // UTF-8.
    const std::vector<Row> rows{
        {{"tovrin"}, Action::launch, {}},
        {{"tovrin", "Clips", "/m/a.mov", "Clips/./", "../up"}, Action::launch, {"/home/u/Clips", "/m/a.mov", "/home/up"}},
        {{"tovrin", "--open", "x"}, Action::open, {"/home/u/x"}},
        {{"tovrin", "--transcribe-once", "a.wav", "--open", "b.pdf"}, Action::transcribeOnce, {"/home/u/a.wav", "/home/u/b.pdf"}},
        {{"tovrin", "--version-info"}, Action::versionInfo, {}},
        {{"tovrin", "--print-desktop-file", "--open"}, Action::printDesktopFile, {}},
        {{"tovrin", "--ui-testing", "-style", "--", "--open", "-x.mov"}, Action::launch, {"/home/u/--open", "/home/u/-x.mov"}},
        // What a desktop's %U hands over: file URIs, escapes undone; other schemes dropped.
        {{"tovrin", "file:///m/My%20Clip.mov", "https://example.com/a.mov", "file:relative", "sftp://h/x"},
         Action::launch,
         {"/m/My Clip.mov"}},
        {{"tovrin", "--open", "file:///m/%FF.mov"}, Action::open, {Path("/m/\xFF.mov")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.size() > 1 ? row.arguments[1] : "none");
        const AppCommandLine line = AppCommandLine::parse(row.arguments, "/home/u");
        EXPECT_EQ(line.action, row.action);
        EXPECT_EQ(line.paths, row.paths);
    }
}

TEST(AppCommandLine, LaterNamesOfOneFileAreDroppedThroughLinks) {
    test::TempFolder folder;
    const Path real = folder.path() / "real";
    std::filesystem::create_directory(real);
    std::ofstream(real / "a.wav") << "x";
    std::filesystem::create_directory_symlink(real, folder.path() / "link");
    // 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot finish. A trip through QString would
    // alter such a name, so further down it goes to externalOpenPaths as raw bytes and not as a
    // QUrl.
    const std::string odd = std::string("\xC3\x28") + ".wav";  // not UTF-8
    std::ofstream(real / odd) << "x";
    // Four inputs, one result: the second names the same file through the link, the https address
    // is no local file, and the last QUrl is empty. The first name given is the one kept.
    const auto paths = normalizeExternalOpenURLs({QUrl::fromLocalFile(QString::fromStdString((real / "a.wav").string())),
                                                  QUrl::fromLocalFile(QString::fromStdString((folder.path() / "link/a.wav").string())),
                                                  QUrl(QStringLiteral("https://example.com/x")), QUrl()});
    EXPECT_EQ(paths, std::vector<Path>{real / "a.wav"});
    // Relative names are taken against the given folder. All three reach one file, the second
    // through the link and the third through a detour over "..", and the first remains.
    const auto given = externalOpenPaths({"real/" + odd, "link/" + odd, "real/../real/" + odd}, folder.path());
    EXPECT_EQ(given, std::vector<Path>{real / odd}) << "the bytes of the name kept, its other names dropped";
}

TEST(BuildInformation, CleaningAndTheAboutText) {
    struct Row {
        const char* file;
        Json expected;
    };
    // Only strings count, so the number 42 gives a null build and an array a null commit. The
    // commit is trimmed; blank text, or text still in the $( ) or @ @ form, is null. aboutVersion
    // joins build and commit with a middle dot, uses the build alone without a commit, and is null
    // without a build even if the commit is known. The second row needs the j delimiter because
    // its text contains a closing bracket followed by a quote, which would end a plain raw string.
    const std::vector<Row> rows{
        {R"({"version":"1.2","build":"42","sourceCommit":"  1a2b3c\n"})",
         {{"build", "42"}, {"sourceCommit", "1a2b3c"}, {"aboutVersion", "42 \u00B7 1a2b3c"}, {"version", "1.2"}}},
        {R"j({"build":"42","sourceCommit":"$(TOVRIN_SOURCE_COMMIT)"})j",
         {{"build", "42"}, {"sourceCommit", nullptr}, {"aboutVersion", "42"}, {"version", nullptr}}},
        {R"({"build":"42","sourceCommit":"@TOVRIN_SOURCE_COMMIT@"})",
         {{"build", "42"}, {"sourceCommit", nullptr}, {"aboutVersion", "42"}, {"version", nullptr}}},
        {R"({"build":"42","sourceCommit":" \t "})",
         {{"build", "42"}, {"sourceCommit", nullptr}, {"aboutVersion", "42"}, {"version", nullptr}}},
        {R"({"build":42,"sourceCommit":"abc"})",
         {{"build", nullptr}, {"sourceCommit", "abc"}, {"aboutVersion", nullptr}, {"version", nullptr}}},
        {R"({"build":"7","sourceCommit":["abc"]})",
         {{"build", "7"}, {"sourceCommit", nullptr}, {"aboutVersion", "7"}, {"version", nullptr}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const BuildInfo info{Json::parse(row.file)};
        // Whole objects are compared, so a value that is not known must be present as null and not
        // left out.
        EXPECT_EQ(BuildInformation::versionInfo(info), row.expected);
    }
    EXPECT_EQ(BuildInformation::versionInfo(std::nullopt).at("aboutVersion"), nullptr);
}

TEST(TovrinDesktopFile, TheDesktopEntryReaderReadsItBack) {
    const std::string text = tovrinDesktopFile();
    const auto entry = DesktopEntry::parse(text);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->string("Type"), "Application");
    EXPECT_EQ(entry->commandLine(), (std::vector<std::string>{"tovrin"})) << "%U is a field code";
    EXPECT_EQ(entry->string("Exec"), "tovrin %U");
    EXPECT_EQ(entry->string("Actions"), "open-folder;transcribe-once;");
    const std::string mimeTypes = entry->string("MimeType").value_or("");
    // The closing semicolon is part of each search text, so a longer type that only starts the
    // same way does not match.
    for (const char* type : {"inode/directory;", "video/mp4;", "audio/x-wav;", "image/png;", "application/pdf;",
                             "video/webm;", "video/x-matroska;", "audio/flac;", "audio/ogg;", "audio/x-opus+ogg;"})
        EXPECT_NE(mimeTypes.find(type), std::string::npos) << type;
    // Playlists are not media the classifier opens.
    for (const char* type : {"audio/x-mpegurl;", "audio/x-scpls;", "audio/x-ms-asx;"})
        EXPECT_EQ(mimeTypes.find(type), std::string::npos) << type;
    // The actions' own groups, as a desktop reads them.
    for (const char* exec : {"Exec=tovrin --open %U\n", "Exec=tovrin --transcribe-once %U\n"})
        EXPECT_NE(text.find(exec), std::string::npos) << exec;
}

TEST(AppInfoCommands, UpdateCommandsFollowTheService) {
    // What the service and its driver can do, and what must follow from one check and one switch
    // of the setting. The two are separate: a driver that cannot check now still takes the
    // setting, with 0 checks and 1 write, while a service that cannot start or has no driver takes
    // neither.
    struct Row {
        const char* name;
        FakeUpdateService::Setup setup;
        bool driverCanCheck;
        int checks;
        UpdateStatus status;
        int settingWrites;
        bool automaticAfterToggle;
    };
    const QDateTime checkedAt(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
    const std::vector<Row> rows{
        {"a running service with a driver checks", {}, true, 1, UpdateStatus::checking, 1, true},
        {"a driver that cannot check now changes nothing, not even the status", {}, false, 0, UpdateStatus::idle, 1, true},
        {"a service that cannot start", {.canStart = false}, true, 0, UpdateStatus::idle, 0, false},
        {"a service without a driver", {.hasDriver = false}, true, 0, UpdateStatus::idle, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto service = std::make_shared<FakeUpdateService>(row.setup);
        service->fakeDriver.canCheck = row.driverCanCheck;
        service->fakeDriver.checkRecordsDate = checkedAt;
        int changes = 0;
        QObject::connect(service.get(), &UpdateService::changed, [&] { ++changes; });
        int abouts = 0;
        const AppInfoCommands commands(service, [&] { ++abouts; });
        const auto items = commands.items();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].title, "About Tovrin");
        EXPECT_EQ(items[1].title, "Check for Updates…");
        // The item stays enabled in every row, even where triggering it leads to no check; having
        // no service at all is what disables it, as shown after the loop.
        EXPECT_TRUE(items[1].enabled);
        items[1].trigger();
        EXPECT_EQ(service->fakeDriver.checks, row.checks);
        EXPECT_EQ(service->status(), row.status);
        EXPECT_EQ(service->lastCheck(), row.checks ? std::optional<QDateTime>(checkedAt) : std::nullopt)
            << "read again after the check";
        EXPECT_EQ(changes > 0, row.checks > 0);
        setAutomaticChecks(service.get(), true);
        EXPECT_EQ(service->fakeDriver.settingWrites, row.settingWrites);
        EXPECT_EQ(service->automaticallyChecks(), row.automaticAfterToggle) << "the toggle shows the service's value";
        items[0].trigger();
        EXPECT_EQ(abouts, 1);
    }
    // A null service is a valid argument: the update item is off, and the calls below return
    // without effect.
    const AppInfoCommands absent(nullptr, {});
    EXPECT_FALSE(absent.items()[1].enabled) << "no update service: the item is disabled";
    absent.items()[1].trigger();  // and does nothing
    checkForUpdatesNow(nullptr);
    setAutomaticChecks(nullptr, true);
}

TEST(AppInfoCommands, TheMenuOpensTheSettingsWindowWhenTheServiceCannotStart) {
    int reports = 0;
    int opened = 0;
    // A real UpdateService that cannot start: its first argument is nullopt and its factory
    // returns no driver, which ends in the configuration failure checked below. The last callback
    // counts the failures it reports.
    const auto unconfigured = std::make_shared<UpdateService>(
        std::nullopt, [] { return std::unique_ptr<UpdateDriving>(); }, [] { return true; },
        [&](const TovrinFailure&) { ++reports; });
    const AppInfoCommands commands(unconfigured, {}, [&] { ++opened; });
    ASSERT_TRUE(commands.items()[1].enabled) << "every build has a service";
    commands.items()[1].trigger();
    // Triggered a second time to show that the settings window opens at each attempt and not just
    // at the first failure.
    commands.items()[1].trigger();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(reports, 0) << "the journal gets nothing for it";
    EXPECT_EQ(unconfigured->status(), UpdateStatus::failed(UpdateFailure::configuration));

    auto working = std::make_shared<FakeUpdateService>();
    checkForUpdatesFromMenu(working.get(), [&] { ++opened; });
    EXPECT_EQ(opened, 2) << "a service that starts checks instead";
    EXPECT_EQ(working->fakeDriver.checks, 1);
    // Without a service the menu path does not open the settings either, so the count stays at 2
    // from the two earlier triggers.
    checkForUpdatesFromMenu(nullptr, [&] { ++opened; });
    EXPECT_EQ(opened, 2);
}

}  // namespace
}  // namespace tovrin
