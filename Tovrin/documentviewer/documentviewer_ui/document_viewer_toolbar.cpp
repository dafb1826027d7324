/*
 * Builds the row once in the constructor and afterwards changes just visibility, enabled state and
 * the file name. refresh reads the selection and the abilities afresh from the host and the
 * controller; nothing in here calls it after a click, so the owner has to. Clicks go out through
 * small callbacks: opening goes to the controller, while back, navigation, reveal and trash go to
 * the host. Both are held by reference and must still exist when a callback or refresh runs.
 */
#include "Tovrin/documentviewer/documentviewer_ui/document_viewer_toolbar.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/documentviewer/document_viewer_controller.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_viewer_view.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QFrame>
#include <QHBoxLayout>

namespace tovrin {

DocumentViewerToolbar::DocumentViewerToolbar(DocumentViewerHost& host, DocumentViewerController& controller,
                                             QWidget* presentation, QWidget* parent)
    : QWidget(parent), m_host(host), m_controller(controller), m_back(new FirstFittingRow),
      m_divider(new QFrame), m_fileName(new ElidingLabel(QString())) {
    constexpr int kSpacing = DocumentViewerView::kToolbarSpacing;
    setFixedHeight(DocumentViewerView::kToolbarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(DocumentViewerView::kToolbarInset, 0, DocumentViewerView::kToolbarInset, 0);
    row->setSpacing(kSpacing);

    const QString backHelp = viewerBackShortcutHelp();
    const auto goBack = [this] { m_host.goBackFromViewer(); };
    // Both alternatives run the same action, so which one fits changes the look and not the
    // behaviour.
    m_back->addAlternative(new ViewerBackButton(false, backHelp, goBack));
    m_back->addAlternative(new ViewerBackButton(true, backHelp, goBack));
    // The labelled button gives way before the file name does.
    m_back->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_back, 0, Qt::AlignVCenter);

    m_divider->setFrameShape(QFrame::VLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setFixedSize(1, kDividerHeight);
    row->addWidget(m_divider, 0, Qt::AlignVCenter);

    m_navigation = new ViewerNavigationButtons(
        kSpacing, QString::fromUtf8(kPreviousHelp), QString::fromUtf8(kNextHelp),
        [this] { m_host.showPreviousViewerItem(); }, [this] { m_host.showNextViewerItem(); });
    // Icon only; the document's own titles are what assistive technology says.
    const std::pair<ViewerSymbolButton*, const char*> titled[] = {{m_navigation->previousButton(), "Previous Document"},
                                                                  {m_navigation->nextButton(), "Next Document"}};
    for (const auto& [button, title] : titled) {
        button->setText(QString::fromLatin1(title));
        button->setAccessibleName(QString::fromLatin1(title));
        button->setShowsTitle(false);
    }
    row->addWidget(m_navigation, 0, Qt::AlignVCenter);

    tovrinFont(m_fileName, TovrinTypographyRole::paneTitle);
    // Eliding in the middle keeps the start of the name and its extension readable, as in
    // "quarterly…final.pdf".
    m_fileName->setElideMode(Qt::ElideMiddle);
    // The name, left-aligned, takes the flexible space too: it is what gives way
    // first, so Back keeps its label while there is room for it.
    m_fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_fileName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The one stretch factor in the row: width that the other controls leave over goes to the
    // name.
    row->addWidget(m_fileName, 1, Qt::AlignVCenter);
    // At least one spacing between the name and the controls.
    row->addSpacing(kSpacing);
    row->addWidget(presentation, 0, Qt::AlignVCenter);

    m_open = new ViewerSymbolButton(QStringLiteral("Open"), "app", [this] { m_controller.openInDefaultApplication(); });
    m_open->setShowsTitle(false);
    m_open->setAccessibleName(QStringLiteral("Open"));
    m_open->setToolTip(QString::fromUtf8(kOpenHelp));
    setAutomationIdentifier(m_open, InteractionID::Document::openInDefaultApp);
    row->addWidget(m_open, 0, Qt::AlignVCenter);

    m_reveal = new ViewerSymbolButton(QString::fromUtf8(kReveal), "magnifyingglass", [this] {
        // The selection is read at the click, not when the button is built, so the file revealed
        // is the current one; with no selection nothing happens.
        if (const auto item = m_host.selectedItem()) m_host.revealInFileManager(item->url);
    });
    m_reveal->setShowsTitle(false);
    m_reveal->setAccessibleName(QString::fromUtf8(kReveal));
    m_reveal->setToolTip(QString::fromUtf8(kReveal));
    row->addWidget(m_reveal, 0, Qt::AlignVCenter);

    m_trash = new ViewerTrashButton(false, [this] { m_host.requestMoveToTrash(CullingSource::fileViewer); });
    row->addWidget(m_trash, 0, Qt::AlignVCenter);
    // Has to come last, because refresh dereferences the navigation, open, reveal and trash
    // buttons created above.
    refresh();
}

void DocumentViewerToolbar::refresh() {
    const std::optional<FileItem> item = m_host.selectedItem();
    const bool selected = item.has_value();
    m_navigation->setVisible(selected);
    // The short circuit guards item, which is empty without a selection. A selected item of
    // another kind still shows both arrows, but disabled.
    const bool isDocument = selected && item->mediaKind == MediaKind::document;
    m_navigation->previousButton()->setEnabled(isDocument);
    m_navigation->nextButton()->setEnabled(isDocument);
    const QString name = selected ? QString::fromStdString(item->displayName) : QString();
    // Setting an unchanged text is skipped, so frequent refreshes do not touch the label.
    if (m_fileName->text() != name) m_fileName->setText(name);
    m_fileName->setVisible(selected);
    m_open->setVisible(selected && m_controller.canOpenInDefaultApplication());
    m_reveal->setVisible(selected);
    // Unlike the buttons above, trash stays in the row without a selection. The host is asked
    // about the same source that the click passes on.
    m_trash->setActionEnabled(m_host.canMoveToTrash(CullingSource::fileViewer));
}

}  // namespace tovrin
