/*
 * Keeps the state of the transfer on display and converts operations and phases to and from their
 * text names. start installs a presentation with a fresh random id; apply and finish must quote
 * that id, so calls from a replaced transfer change nothing. cancel only requests a stop, and the
 * phase stays cancelling until finish reports how the transfer really ended. After that, dismiss
 * can clear the presentation.
 */
#include "Tovrin/fileops/file_transfer_progress.h"

#include <array>
#include <filesystem>
#include <utility>

namespace tovrin {

namespace {

// Both conversions read this one table, so the names cannot drift apart. A new phase needs a row
// here and a larger array size.
constexpr std::array<std::pair<FileTransferPresentation::Phase, const char*>, 6> kPhases{{
    {FileTransferPresentation::Phase::preparing, "preparing"},
    {FileTransferPresentation::Phase::transferring, "transferring"},
    {FileTransferPresentation::Phase::cancelling, "cancelling"},
    {FileTransferPresentation::Phase::completed, "completed"},
    {FileTransferPresentation::Phase::cancelled, "cancelled"},
    {FileTransferPresentation::Phase::failed, "failed"},
}};

}  // namespace

const char* fileTransferOperationRawValue(FileTransferOperation operation) {
    return operation == FileTransferOperation::copy ? "copy" : "move";
}

// The match is exact: "copy" is accepted, "Copy" gives nullopt.
std::optional<FileTransferOperation> fileTransferOperationFromRawValue(std::string_view raw) {
    if (raw == "copy") return FileTransferOperation::copy;
    if (raw == "move") return FileTransferOperation::move;
    return std::nullopt;
}

const char* fileTransferPhaseRawValue(FileTransferPresentation::Phase phase) {
    for (const auto& [value, name] : kPhases)
        if (value == phase) return name;
    // Reached only for a value without a row in the table.
    return "failed";
}

std::optional<FileTransferPresentation::Phase> fileTransferPhaseFromRawValue(std::string_view raw) {
    for (const auto& [value, name] : kPhases)
        if (raw == name) return value;
    return std::nullopt;
}

// The returned reference points into m_presentation: dismiss ends its life, and another start
// overwrites what it shows. Byte totals stay 0 until the first report arrives.
const FileTransferPresentation& FileTransferStatus::start(FileTransferOperation operation,
                                                          const std::string& destinationDirectory,
                                                          const std::vector<std::string>& itemPaths,
                                                          std::shared_ptr<FileTransferCancellation> token) {
    FileTransferPresentation presentation;
    presentation.id = Uuid::random();
    presentation.operation = operation;
    presentation.destinationDirectory = destinationDirectory;
    presentation.totalItems = std::int64_t(itemPaths.size());
    // front() needs a non-empty list. "/a/clip.mov" is shown as "clip.mov".
    if (!itemPaths.empty()) presentation.currentItemName = std::filesystem::path(itemPaths.front()).filename().string();
    presentation.phase = FileTransferPresentation::Phase::preparing;
    m_presentation = std::move(presentation);
    m_token = std::move(token);
    return *m_presentation;
}

bool FileTransferStatus::apply(const Uuid& id, const FileTransferProgress& report) {
    // canCancel is false once cancelling has begun, so a report already on its way cannot turn the
    // phase back to transferring.
    if (!m_presentation || m_presentation->id != id || !m_presentation->canCancel()) return false;
    auto& p = *m_presentation;
    // Reports hold running totals, so they replace the old numbers instead of being added to them.
    p.operation = report.operation;
    p.destinationDirectory = report.destinationDirectory;
    p.totalItems = report.totalItems;
    p.completedItems = report.completedItems;
    p.totalBytes = report.totalBytes;
    p.completedBytes = report.completedBytes;
    p.currentItemName = report.currentItemName;
    p.phase = FileTransferPresentation::Phase::transferring;
    return true;
}

void FileTransferStatus::cancel() {
    // A repeated call while cancelling passes this test and changes nothing further.
    if (!m_presentation || !m_presentation->isInProgress()) return;
    m_presentation->phase = FileTransferPresentation::Phase::cancelling;
    if (m_token) m_token->cancel();
}

void FileTransferStatus::finish(const Uuid& id, Outcome outcome) {
    // Returning here also leaves the token alone, since it belongs to a newer transfer.
    if (!m_presentation || m_presentation->id != id) return;
    // A second finish keeps the first final phase. The outcome decides, not the earlier phase: a
    // transfer that completed despite a cancel request ends as completed.
    if (m_presentation->isInProgress()) {
        m_presentation->currentItemName.reset();
        switch (outcome) {
        case Outcome::completed:
            m_presentation->phase = FileTransferPresentation::Phase::completed;
            // With 3 of 5 items reported, completed shows 5 of 5; cancelled and failed leave 3 of
            // 5 standing.
            m_presentation->completedItems = m_presentation->totalItems;
            m_presentation->completedBytes = m_presentation->totalBytes;
            break;
        case Outcome::cancelled:
            m_presentation->phase = FileTransferPresentation::Phase::cancelled;
            break;
        case Outcome::failed:
            m_presentation->phase = FileTransferPresentation::Phase::failed;
            break;
        }
    }
    m_token.reset();
}

bool FileTransferStatus::dismiss() {
    // A running transfer cannot be dismissed; it has to reach finish first.
    if (!m_presentation || m_presentation->isInProgress()) return false;
    m_presentation.reset();
    return true;
}

}  // namespace tovrin
