#pragma once
// A stand-in for the file actions: records every move, copy and Trash request
// and answers at once with the destinations, or with a given error, or holds
// the answer until the test finishes it.
//
//   auto files = std::make_shared<test::RecordingFileActions>();
//   services.inputs.fileActionService = files;   // before the state is made
//   ... drop ...
//   EXPECT_EQ(files->calls.at(0).kind, "copy");

#include "Tovrin/fileops/file_actioning.h"

#include <QPromise>

#include <exception>
#include <memory>
#include <utility>

namespace tovrin::test {

class RecordingFileActions final : public FileActioning {
public:
    using Destinations = std::vector<std::string>;
    struct Call {
        std::string kind;  // "move", "copy" or "trash"
        std::vector<std::string> items;
        std::string destination;
        ProgressHandler progress;
        std::shared_ptr<FileTransferCancellation> cancellation;
    };

    // Read and set by the test; the interface's operations are const.
    mutable std::vector<Call> calls;
    bool holdAnswers = false;      // keep each answer in `held` instead
    std::exception_ptr failure;    // answer with this error instead of destinations
    mutable std::vector<std::shared_ptr<QPromise<Destinations>>> held;

    QFuture<std::optional<std::string>> moveToTrash(const std::string& path) const override {
        calls.push_back({"trash", {path}, {}, {}, {}});
        QPromise<std::optional<std::string>> promise;
        promise.start();
        promise.addResult(std::optional<std::string>());
        promise.finish();
        return promise.future();
    }
    QFuture<Destinations> moveItems(std::vector<std::string> items, std::string destinationFolder,
                                    ProgressHandler progress,
                                    std::shared_ptr<FileTransferCancellation> cancellation) const override {
        return record("move", std::move(items), std::move(destinationFolder), std::move(progress),
                      std::move(cancellation));
    }
    QFuture<Destinations> copyItems(std::vector<std::string> items, std::string destinationFolder,
                                    ProgressHandler progress,
                                    std::shared_ptr<FileTransferCancellation> cancellation) const override {
        return record("copy", std::move(items), std::move(destinationFolder), std::move(progress),
                      std::move(cancellation));
    }

    // Ends a held answer with the destinations or with `error`.
    static void finish(QPromise<Destinations>& promise, Destinations destinations, std::exception_ptr error = {}) {
        if (error)
            promise.setException(error);
        else
            promise.addResult(std::move(destinations));
        promise.finish();
    }

private:
    QFuture<Destinations> record(const char* kind, std::vector<std::string> items, std::string destination,
                                 ProgressHandler progress, std::shared_ptr<FileTransferCancellation> cancellation) const {
        Destinations destinations;
        for (const auto& item : items)
            destinations.push_back(destination + "/" + item.substr(item.find_last_of('/') + 1));
        calls.push_back({kind, std::move(items), std::move(destination), std::move(progress), std::move(cancellation)});
        auto promise = std::make_shared<QPromise<Destinations>>();
        promise->start();
        QFuture<Destinations> future = promise->future();
        if (holdAnswers)
            held.push_back(promise);
        else
            finish(*promise, std::move(destinations), failure);
        return future;
    }
};

}  // namespace tovrin::test
