// tovrin-dev commands of the browser's file actions.
//
//   files trash PATH
//   files move SRC... --to DIR [--journal DIR]
//   files copy SRC... --to DIR [--cancel-after-bytes N] [--journal DIR]
//   files rename PATH NAME [--journal DIR]
//   files companion-move SRC... --to DIR [--journal DIR]
//   files suggest-name PATH (NAME | --to DIR)
//   files reveal PATH...                show the items in the file manager
//   files open-folder PATH              open the folder in the file manager
//   launchrisk FILE [--opener ID]      the kind and the confirmation pair
//   linkaddress FILE                   the address a link file holds
//
// Progress reports are printed as one JSON line each, then the result. A
// refusal prints its text on stderr and exits non-zero; nothing has changed.
#include "command_registry.h"
#include "core_application.h"
#include "journal_option.h"

#include "Tovrin/fileops/fileops.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QUrl>

#include <fstream>
#include <iostream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace fs = std::filesystem;

// The item name is null while no item is current. The other fields are printed in each report.
Json progressJson(const FileTransferProgress& p) {
    return {{"operation", fileTransferOperationRawValue(p.operation)},
            {"destinationDirectory", p.destinationDirectory},
            {"totalItems", p.totalItems},
            {"completedItems", p.completedItems},
            {"totalBytes", p.totalBytes},
            {"completedBytes", p.completedBytes},
            {"currentItemName", p.currentItemName ? Json(*p.currentItemName) : Json(nullptr)}};
}

// Returns the body's exit code, or turns what it throws into a CommandError. A CommandError passes
// unchanged, a cancellation gets the fixed text "cancelled", and other exceptions keep their own
// message. The specific handlers have to stay ahead of the general one.
template <typename Body>
int refusingWithText(Body&& body) {
    try {
        return body();
    } catch (const CommandError&) {
        throw;
    } catch (const CancellationError&) {
        throw CommandError("cancelled");
    } catch (const std::exception& error) {
        throw CommandError(error.what());
    }
}

Json pathList(const std::vector<std::string>& paths) {
    Json list = Json::array();
    for (const auto& path : paths) list.push_back(path);
    return list;
}

// Shared by move and copy, which differ only in the service call. The destination and the items
// are checked before any transfer starts.
int transfer(Arguments& a, FileTransferOperation operation) {
    FileActionService service{executorWithJournalOption(a)};
    const auto destination = a.required("to");
    const auto& items = a.positional();
    if (items.empty()) throw CommandError("give the items to transfer");
    const auto cancelAfter = a.optionalInt("cancel-after-bytes");
    // The token is shared by the report function and the service, which lets a progress report
    // cancel the very transfer it describes.
    auto token = std::make_shared<FileTransferCancellation>();
    const auto report = [&](const FileTransferProgress& p) {
        // Flushed after each line so that a reader on a pipe sees progress while the transfer
        // runs.
        std::cout << json::encodeCompact(progressJson(p)) << "\n" << std::flush;
        // The limit is checked only when a report arrives. With --cancel-after-bytes 1000 and
        // reports at 400, 800 and 1200 bytes, the cancel comes at 1200. A limit of 0 cancels at
        // the first report.
        if (cancelAfter && p.completedBytes >= *cancelAfter) token->cancel();
    };
    return refusingWithText([&] {
        // result() is called inside the body so that a refusal or cancellation it throws reaches
        // refusingWithText.
        const auto destinations = operation == FileTransferOperation::move
                                      ? service.moveItems(items, destination, report, token).result()
                                      : service.copyItems(items, destination, report, token).result();
        printJson(Json{{"destinations", pathList(destinations)}});
        return 0;
    });
}

Json resultsJson(const std::vector<MediaCompanionResult>& results) {
    Json list = Json::array();
    for (const auto& r : results) list.push_back({{"mediaDestination", r.mediaDestination}, {"movedSidecar", r.movedSidecar}});
    return list;
}

TOVRIN_DEV_COMMAND("files trash", "Move an item to the Trash and print where it went", {}, [](Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("give one path");
    const FileActionService service;
    return refusingWithText([&] {
        const auto inTrash = service.moveToTrash(a.positional().front()).result();
        // The path in the Trash is optional, so a null here still means the call ended without an
        // error.
        printJson(Json{{"pathInTrash", inTrash ? Json(*inTrash) : Json(nullptr)}});
        return 0;
    });
});

TOVRIN_DEV_COMMAND("files move", "Move items (with their transcripts) into a folder", {},
                   [](Arguments& a) { return transfer(a, FileTransferOperation::move); });

TOVRIN_DEV_COMMAND("files copy", "Copy items into a folder with byte progress", {},
                   [](Arguments& a) { return transfer(a, FileTransferOperation::copy); });

TOVRIN_DEV_COMMAND("files rename", "Rename a media file together with its transcript", {}, [](Arguments& a) {
    if (a.positional().size() != 2) throw CommandError("give PATH NAME");
    const MediaCompanionService service{executorWithJournalOption(a)};
    // The plan is made before anything on disk is changed, and an empty plan ends the command
    // there.
    const auto plan = MediaCompanionPlan::rename(a.positional()[0], a.positional()[1]);
    if (!plan) throw CommandError("nothing to rename");
    return refusingWithText([&] {
        // The single result is wrapped in a list so that rename prints the same shape as
        // companion-move.
        printJson(Json{{"results", resultsJson({service.execute(*plan).result()})}});
        return 0;
    });
});

TOVRIN_DEV_COMMAND("files companion-move", "Move media files and their transcripts into a folder as one batch", {},
                   [](Arguments& a) {
    const MediaCompanionService service{executorWithJournalOption(a)};
    const auto destination = a.required("to");
    // All plans are made before the batch runs. If the third item of three is already in the
    // folder, the first two are not moved either.
    std::vector<MediaCompanionPlan> plans;
    for (const auto& item : a.positional()) {
        // Each item keeps its own file name, so /a/talk.mp4 with --to /b is planned as talk.mp4 in
        // /b.
        const auto plan = MediaCompanionPlan::move(item, destination, fs::path(item).filename().string());
        if (!plan) throw CommandError("“" + item + "” is already in that folder");
        plans.push_back(*plan);
    }
    return refusingWithText([&] {
        printJson(Json{{"results", resultsJson(service.executeBatch(plans).result())}});
        return 0;
    });
});

TOVRIN_DEV_COMMAND("files suggest-name", "Suggest a free name for a rename or a move", {}, [](Arguments& a) {
    const MediaCompanionService service;
    const auto& args = a.positional();
    std::optional<std::string> name;
    // --to decides the form: with it one path is expected, without it a path and the wanted name.
    // A null suggestion is printed when the service has none.
    if (const auto to = a.value("to")) {
        if (args.size() != 1) throw CommandError("give PATH --to DIR");
        name = service.suggestedMoveName(args[0], *to).result();
    } else {
        if (args.size() != 2) throw CommandError("give PATH NAME");
        name = service.suggestedRenameName(args[0], args[1]).result();
    }
    printJson(Json{{"suggestedName", name ? Json(*name) : Json(nullptr)}});
    return 0;
});

// Absolute paths skip URL parsing, so a "#" or "%" in a file name stays part of the name and isn't
// read as a fragment or an escape.
QUrl urlArgument(const std::string& argument) {
    // A path is a local file; anything with a scheme is taken as written,
    // so the service can refuse what is not a file.
    if (argument.starts_with("/")) return QUrl::fromLocalFile(QString::fromStdString(argument));
    const QUrl url(QString::fromStdString(argument));
    // The path is built from the argument as typed, not from the parsed URL, for the same reason.
    // "clips/a.mp4" is resolved against the current folder.
    if (url.scheme().isEmpty()) return QUrl::fromLocalFile(QDir::current().absoluteFilePath(QString::fromStdString(argument)));
    return url;
}

// The desktop is asked in the foreground, so the tool waits for its answer
// (and any fallback) before printing.
struct DesktopFileManager {
    std::shared_ptr<SystemFileManagerWorkspace> workspace;
    FileManagerActionService service;
    // The comma expression makes sure the application object exists before the session bus is
    // opened. workspace is declared before service because members are initialised in that order
    // and service is built from it.
    DesktopFileManager()
        : workspace((ensureCoreApplication(), std::make_shared<SystemFileManagerWorkspace>(QDBusConnection::sessionBus()))),
          service(workspace) {}
};

// URLs are printed percent-encoded, so a space in a name appears as %20.
Json urlList(const std::vector<QUrl>& urls) {
    Json list = Json::array();
    for (const auto& url : urls) list.push_back(url.toEncoded().toStdString());
    return list;
}

TOVRIN_DEV_COMMAND("files reveal", "Show items selected in the file manager", {}, [](Arguments& a) {
    std::vector<QUrl> urls;
    for (const auto& argument : a.positional()) urls.push_back(urlArgument(argument));
    DesktopFileManager fileManager;
    return refusingWithText([&] {
        fileManager.service.reveal(urls);
        // Replies are awaited before printing, otherwise the command could finish while the
        // request is still open.
        fileManager.workspace->waitForReplies();
        std::vector<QUrl> shown;
        // The list is built from the arguments in their standardized form, not from the desktop's
        // answer. It tells what was asked for, in the order given.
        for (const auto& url : urls) shown.push_back(FileManagerActionService::standardizedURL(url));
        printJson(Json{{"revealed", urlList(shown)}});
        return 0;
    });
});

TOVRIN_DEV_COMMAND("files open-folder", "Open a folder in the file manager", {}, [](Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("give one folder");
    const QUrl url = urlArgument(a.positional().front());
    DesktopFileManager fileManager;
    return refusingWithText([&] {
        fileManager.service.openFolder(url);
        printJson(Json{{"opened", FileManagerActionService::standardizedURL(url).toEncoded().toStdString()}});
        return 0;
    });
});

// As in other enum names here there is no default case. A value outside the enum is reported as
// "ordinary".
const char* launchKindName(FileLaunchKind kind) {
    switch (kind) {
    case FileLaunchKind::ordinary:
        return "ordinary";
    case FileLaunchKind::runsWhenOpened:
        return "runsWhenOpened";
    case FileLaunchKind::link:
        return "link";
    }
    return "ordinary";
}

TOVRIN_DEV_COMMAND("launchrisk", "Classify a file by the risk of opening it", {}, [](Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("give one file");
    const auto& path = a.positional().front();
    // An explicit --opener is used as both ID and name, since no display name is looked up for it.
    // Otherwise the default opener supplies both. When there is none, the ID stays unset and the
    // name empty.
    std::optional<std::string> openerId = a.value("opener");
    std::string openerName = openerId.value_or("");
    if (!openerId) {
        if (const auto opener = defaultFileOpener(path)) {
            openerId = opener->id;
            openerName = opener->displayName;
        }
    }
    // The opener is settled first because the classification takes it into account along with the
    // path.
    const auto kind = classifyFileLaunch(path, openerId);
    Json out = {{"kind", launchKindName(kind)}, {"opener", openerId ? Json(*openerId) : Json(nullptr)}};
    // An empty opener name is replaced with "another application" so the text still reads well. No
    // pair means there is nothing to confirm, and null is printed.
    if (const auto pair = fileLaunchConfirmation(path, kind, openerName.empty() ? "another application" : openerName))
        out["confirmation"] = {{"title", pair->first}, {"message", pair->second}};
    else
        out["confirmation"] = nullptr;
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("linkaddress", "Print the address a link file holds", {}, [](Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("give one file");
    const fs::path path = a.positional().front();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CommandError("cannot read " + path.string());
    // Reads at most kFileLinkReadLimitBytes, so a huge file costs no more memory than the limit.
    // Anything past it is not looked at.
    std::string bytes(kFileLinkReadLimitBytes, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // A file shorter than the buffer ends the read early, and gcount tells how much arrived. A
    // file of 120 bytes leaves 120 here, without the zero filling behind them. An empty file
    // leaves an empty string.
    bytes.resize(std::size_t(in.gcount()));
    std::string extension = path.extension().string();
    // path.extension() includes the dot, and it is removed here: ".desktop" becomes "desktop". A
    // name without an extension passes an empty one on.
    if (!extension.empty()) extension.erase(0, 1);
    const auto address = fileLinkAddress(bytes, extension);
    // A file in which no address is found prints null and exits with 0. Only a file that can't be
    // opened is an error.
    printJson(Json{{"address", address ? Json(*address) : Json(nullptr)}});
    return 0;
});

}  // namespace
