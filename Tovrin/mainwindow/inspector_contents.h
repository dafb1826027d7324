#pragma once
// The contents of the inspector's file, folder, transcription, outline,
// page, viewer and output sections, in their least form: detail rows over
// the file item, the folder's capability switches, one-time transcription,
// outline and page lists that jump the document viewer, the viewer's facts.
//
//   section->addWidget(inspectorFileInformation(item));
//
// Main thread only; the state must outlive what is made here.

#include "Tovrin/appstate/inspector_sections.h"

#include <QWidget>

#include <filesystem>
#include <optional>
#include <vector>

namespace tovrin {

class AppState;

QWidget* inspectorFileInformation(const FileItem& item);
// The capability rows the state published for the inspected folder.
QWidget* inspectorFolderIntelligence(AppState& state, const std::filesystem::path& folder);
QWidget* inspectorFileTranscription(AppState& state, const FileItem& item);
// current: the entry to mark (the current chapter); none marks nothing.
QWidget* inspectorOutlineList(AppState& state, const std::vector<DocumentOutline::Entry>& entries,
                              std::optional<int> pageCount, std::optional<std::size_t> current);
QWidget* inspectorPageList(AppState& state, const std::vector<DocumentOutline::Entry>& entries, int pageCount);
QWidget* inspectorViewerContent(AppState& state, const FileItem& item);
QWidget* inspectorMultipleSelectionInfo(const std::vector<FileItem>& items);
QWidget* inspectorTranscribeSelectedOnce(AppState& state, std::size_t transcribableCount);
QWidget* inspectorOutputCard(AppState& state, const std::filesystem::path& folder);
QWidget* inspectorCurrentFolderInfo(AppState& state);

}  // namespace tovrin
