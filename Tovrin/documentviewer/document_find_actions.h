#pragma once
// The find commands a view that shows documents publishes as focused values,
// so that the Find, Next Match and Previous Match menu commands act on the
// find of the focused window: the bundle under kDocumentFindActionsKey, and
// each command alone under its key for actions bound through the toolkit.
//
//   focused.publish(view, kDocumentFindActionsKey, DocumentFindActions::of(find, true));
//   if (const auto* actions = focused.value<DocumentFindActions>(kDocumentFindActionsKey)) actions->next();
//
// Main thread only.

#include "Tovrin/documentviewer/document_find_session.h"

#include <QPointer>

#include <functional>

namespace tovrin {

inline constexpr char kDocumentFindActionsKey[] = "documentFindActions";
// The same commands as the toolkit's FocusedCommand values, enabled as canOpen and canStep say.
inline constexpr char kDocumentFindOpenCommandKey[] = "documentFindActions.open";
inline constexpr char kDocumentFindNextCommandKey[] = "documentFindActions.next";
inline constexpr char kDocumentFindPreviousCommandKey[] = "documentFindActions.previous";

struct DocumentFindActions {
    std::function<void()> open;
    std::function<void()> next;
    std::function<void()> previous;
    bool canStep = false;
    bool canOpen = false;

    // Bound to a session (held weakly: a session that is gone does nothing).
    static DocumentFindActions of(DocumentFindSession& find, bool canOpen) {
        QPointer<DocumentFindSession> session(&find);
        return {[session] { if (session) session->present(); },
                [session] { if (session) session->step(false); },
                [session] { if (session) session->step(true); },
                find.canStep(),
                canOpen};
    }
};

}  // namespace tovrin
