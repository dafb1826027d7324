#pragma once
// The file actions of an `appstate run` script: Move to Trash goes to the
// real freedesktop Trash (XDG_DATA_HOME decides which), unless the script
// asked for the next moves to fail; moves and copies stay recorded only.
// Every Trash request is noted beside the recorded moves.

#include "tests/support/recording_file_actions.h"

#include "Tovrin/fileops/freedesktop_trash.h"

#include <QFuture>

#include <cerrno>
#include <memory>

namespace tovrin::dev {

class ScriptTrash final : public FileActioning {
public:
    ScriptTrash(std::shared_ptr<test::RecordingFileActions> recorded, std::shared_ptr<FileActioning> trash)
        : m_recorded(std::move(recorded)), m_trash(std::move(trash)) {}

    QFuture<std::optional<std::string>> moveToTrash(const std::string& path) const override {
        m_recorded->calls.push_back({"trash", {path}, {}, {}, {}});
        if (movesBeforeFailing > 0) {
            --movesBeforeFailing;
        } else if (failingMoves > 0) {
            --failingMoves;
            return QtFuture::makeExceptionalFuture<std::optional<std::string>>(
                std::make_exception_ptr(FileTrashError("The script made this move fail.", EIO)));
        }
        return m_trash->moveToTrash(path);
    }
    QFuture<std::vector<std::string>> moveItems(std::vector<std::string> items, std::string folder,
                                                ProgressHandler progress,
                                                std::shared_ptr<FileTransferCancellation> cancel) const override {
        return m_recorded->moveItems(std::move(items), std::move(folder), std::move(progress), std::move(cancel));
    }
    QFuture<std::vector<std::string>> copyItems(std::vector<std::string> items, std::string folder,
                                                ProgressHandler progress,
                                                std::shared_ptr<FileTransferCancellation> cancel) const override {
        return m_recorded->copyItems(std::move(items), std::move(folder), std::move(progress), std::move(cancel));
    }

    // How many Trash moves fail (failNextTrash), after how many that succeed.
    mutable int failingMoves = 0;
    mutable int movesBeforeFailing = 0;

private:
    std::shared_ptr<test::RecordingFileActions> m_recorded;
    std::shared_ptr<FileActioning> m_trash;
};

}  // namespace tovrin::dev
