#pragma once
// A stand-in for the dropped-items transfer service: records every hand-off
// and answers at once, or holds the answer until the test finishes it.
//
//   auto record = std::make_shared<RecordingDroppedItemsTransfer::Record>();
//   state.setDroppedItemsTransfer(std::make_unique<RecordingDroppedItemsTransfer>(record));
//   ... drop ...
//   EXPECT_EQ(record->calls.at(0).operation, LibraryDropOperation::copy);

#include "Tovrin/appstate/dropped_items_transfer.h"

#include <memory>
#include <utility>

namespace tovrin::test {

class RecordingDroppedItemsTransfer final : public DroppedItemsTransferring {
public:
    struct Call {
        std::vector<std::filesystem::path> items;
        std::filesystem::path destination;
        LibraryDropOperation operation;
    };
    struct Record {
        std::vector<Call> calls;
        bool holdAnswer = false;  // keep `done` in `held` instead of answering
        bool answer = true;
        std::vector<Completion> held;
    };

    explicit RecordingDroppedItemsTransfer(std::shared_ptr<Record> record) : m_record(std::move(record)) {}

    void transfer(const std::vector<std::filesystem::path>& items, const std::filesystem::path& destination,
                  LibraryDropOperation operation, Completion done) override {
        m_record->calls.push_back({items, destination, operation});
        if (m_record->holdAnswer)
            m_record->held.push_back(std::move(done));
        else
            done(m_record->answer);
    }

private:
    std::shared_ptr<Record> m_record;
};

}  // namespace tovrin::test
