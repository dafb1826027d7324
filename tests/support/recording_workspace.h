#pragma once
// The desktop side of the file manager actions, recorded: what it was asked
// to open and which entries it was asked to show.
//
//   auto workspace = std::make_shared<test::RecordingWorkspace>();
//   ... reveal ...
//   EXPECT_EQ(workspace->revealed, std::vector<std::string>{"/m/a.jpg"});

#include "Tovrin/fileops/file_manager_action_service.h"

#include <QUrl>

#include <string>
#include <vector>

namespace tovrin::test {

class RecordingWorkspace final : public FileManagerWorkspaceOpening {
public:
    std::vector<QUrl> opened;
    std::vector<std::vector<QUrl>> shown;  // one entry per request
    std::vector<std::string> revealed;     // every shown entry's local path, in order
    bool opens = true;                     // what open answers

    bool open(const QUrl& url) override {
        opened.push_back(url);
        return opens;
    }
    void activateFileViewer(const std::vector<QUrl>& urls) override {
        shown.push_back(urls);
        for (const QUrl& url : urls) revealed.push_back(url.toLocalFile().toStdString());
    }
};

}  // namespace tovrin::test
