#pragma once
// The file manager's windows and the web browser as a script sees them:
// every call recorded as {"service": "fileManager", ...} and taken. The
// file-manager service in front of it refuses as it would.

#include "Tovrin/fileops/file_manager_action_service.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <vector>

namespace tovrin::dev {

class RecordingWorkspace final : public FileManagerWorkspaceOpening {
public:
    explicit RecordingWorkspace(std::vector<Json>& calls) : m_calls(calls) {}
    bool open(const QUrl& url) override {
        m_calls.push_back({{"service", "fileManager"}, {"call", "openFolder"}, {"url", url.toString().toStdString()}});
        return true;
    }
    void activateFileViewer(const std::vector<QUrl>& urls) override {
        Json list = Json::array();
        for (const QUrl& url : urls) list.push_back(url.toString().toStdString());
        m_calls.push_back({{"service", "fileManager"}, {"call", "reveal"}, {"urls", std::move(list)}});
    }

private:
    std::vector<Json>& m_calls;
};

}  // namespace tovrin::dev
