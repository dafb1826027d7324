#pragma once
// The isolated web preview's HTML page on Qt WebEngine: the process's one
// off-the-record profile (no script, no plug-ins, no storage, downloads
// refused, nothing but local and inline content requested), a page held to
// the navigation table and its document's folder, and a view whose context
// menu keeps only Copy and Copy Link.
//
//   IsolatedWebDocumentPreview preview(&find, makeIsolatedWebPage);
//
// Linking this library loads Chromium's; the application reaches it through
// a module loaded the first time an HTML document shows. Main thread only.

#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"

#include <memory>
#include <optional>
#include <string>

class QWebEngineProfile;
class QWidget;

namespace tovrin {

// Whether Qt WebEngine can start in this process, decided once, before the
// first page: it needs the global share context the application makes when
// prepareIsolatedWebEngine ran before it. Without a working OpenGL (no GL
// integration, the offscreen platform) the pages are composed by Qt Quick's
// software renderer. Gives the reason when it cannot start.
std::optional<std::string> isolatedWebEngineStartFailure();

// A page for the isolated web preview, its view a child of parent; nothing
// (and a log line) when Qt WebEngine cannot start.
std::unique_ptr<IsolatedWebPage> makeIsolatedWebPage(QWidget* parent);

// The process's one profile: off the record, no script, no plug-ins, no
// storage, downloads refused; other schemes only from a click, which goes to
// the host. Only once Qt WebEngine can start.
QWebEngineProfile& isolatedWebProfile();

}  // namespace tovrin
