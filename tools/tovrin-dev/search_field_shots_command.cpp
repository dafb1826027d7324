// The query fields in the ui shot gallery: the toolbar search field plain,
// with operators, with an unsupported field, in the Visual scope, with its
// "Search In" menu and under a dragged image; the find bars' query field in
// the document find bar's form and the transcript's borderless literal form.
#include "command_registry.h"

#include "Tovrin/searchresults/native_query_text_field.h"
#include "Tovrin/searchresults/native_search_field.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QVBoxLayout>

using namespace tovrin;

namespace {

// Offered by each toolbar field below; the scopes the shots select (all, folder and images) are
// among them.
const std::vector<SearchScope> kFieldScopes{SearchScope::all, SearchScope::folder, SearchScope::tags, SearchScope::transcripts,
                                       SearchScope::images};

// The order of the members matters: rows is built from root.get(), so root must be initialised
// first. The layout belongs to the root widget, and rows is only a borrowed pointer to it.
struct Framed {
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    QVBoxLayout* rows = new QVBoxLayout(root.get());
};

// The returned pointer is not owning: the field is a child of the frame's root and lives as long
// as that widget does.
NativeSearchField* searchField(Framed& frame, SearchScope scope, const QString& text) {
    auto* field = new NativeSearchField(frame.root.get());
    field->setAvailableScopes(kFieldScopes);
    field->setScope(scope);
    field->setSearchText(text);
    // Keeps the start of the text in view when it is wider than the field.
    field->setCursorPosition(0);
    frame.rows->addWidget(field);
    // The stretch takes the spare height and holds the field at the top. The field is item 0 and
    // the stretch item 1, so a caller that inserts at 1 lands directly below the field.
    frame.rows->addStretch(1);
    return field;
}

std::unique_ptr<QWidget> shown(SearchScope scope, const QString& text) {
    Framed frame;
    searchField(frame, scope, text);
    // The move must be spelled out: root is a member, not a local variable, so it is not moved
    // implicitly, and a unique_ptr cannot be copied.
    return std::move(frame.root);
}

// The fixture is not used; each call of the lambda builds a new widget.
const ViewGalleryEntry kPlain("search.field.plain", "The toolbar search field with a plain query in All", QSize(360, 40),
                              [](ViewFixture&) { return shown(SearchScope::all, "interview harbour"); });

const ViewGalleryEntry kOperators("search.field.operators",
                                  "Operators in bold, a field qualifier and parentheses muted", QSize(420, 40),
                                  [](ViewFixture&) { return shown(SearchScope::all, "budget AND (draft OR name:final) NOT tag:old"); });

const ViewGalleryEntry kDiagnostic("search.field.diagnostic",
                                   "A transcript clause in File Names: underlined, explained in the help", QSize(420, 40),
                                   [](ViewFixture&) { return shown(SearchScope::folder, "budget AND transcript:draft"); });

// Uses AND as the operators shot does, so the two pictures differ by scope for the same operator.
const ViewGalleryEntry kVisual("search.field.visual-scope", "In the Visual scope a description is left plain",
                               QSize(420, 40), [](ViewFixture&) { return shown(SearchScope::images, "sunset AND beach"); });

// Taller than the other shots, to leave room for the menu under the field.
const ViewGalleryEntry kScopeMenu("search.field.scope-menu", "The \"Search In\" menu with File Names marked",
                                  QSize(360, 220), [](ViewFixture&) {
                                      Framed frame;
                                      NativeSearchField* field = searchField(frame, SearchScope::folder, "harbour");
                                      // The menu drawn in place, as it opens below the field's left edge.
                                      auto* menu = new QMenu(frame.root.get());
                                      // A QMenu is a popup window by default; as a plain widget it
                                      // is laid out inside the root and becomes part of its
                                      // picture.
                                      menu->setWindowFlags(Qt::Widget);
                                      // The actions are shared, not copied: addAction does not
                                      // take ownership, so they must outlive their use in this
                                      // second menu.
                                      for (QAction* action : field->scopeMenu()->actions()) menu->addAction(action);
                                      // Left alignment keeps the menu at its own width instead of
                                      // stretching it across the row.
                                      frame.rows->insertWidget(1, menu, 0, Qt::AlignLeft);
                                      return std::move(frame.root);
                                  });

const ViewGalleryEntry kDropTarget("search.field.drop-target",
                                   "An image file dragged over the field: it offers the copy and announces a visual search",
                                   QSize(420, 64), [](ViewFixture&) {
                                       Framed frame;
                                       NativeSearchField* field = searchField(frame, SearchScope::all, "harbour");
                                       // Both the data and the event can live on the stack,
                                       // because sendEvent delivers before it returns; a posted
                                       // event would have to be on the heap.
                                       QMimeData data;
                                       data.setUrls({QUrl::fromLocalFile("/Pictures/Harbour.heic")});
                                       QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                                       // No leave or drop event follows, so the field is shown as
                                       // the drag entry left it.
                                       QCoreApplication::sendEvent(field, &enter);
                                       // The name is read after the event, because the label
                                       // copies the text once; read earlier, it would miss
                                       // whatever the drag changed.
                                       auto* caption = new QLabel(field->accessibleName(), frame.root.get());
                                       frame.rows->insertWidget(1, caption);
                                       return std::move(frame.root);
                                   });

// The two flags stand side by side and are both bool, so swapped arguments would still compile:
// bordered comes first, then literal.
std::unique_ptr<QWidget> queryField(const QString& prompt, const CanonicalSearchCapabilities& capabilities, bool bordered,
                                    bool literal, const QString& text) {
    Framed frame;
    auto* field = new NativeQueryTextField(frame.root.get());
    field->setPrompt(prompt);
    field->setCapabilities(capabilities);
    field->setBordered(bordered);
    field->setLiteral(literal);
    field->setText(text);
    field->setCursorPosition(0);
    frame.rows->addWidget(field);
    frame.rows->addStretch(1);
    return std::move(frame.root);
}

const ViewGalleryEntry kDocument("query-field.document", "The document find bar's field: bordered, a Boolean query",
                                 QSize(360, 40), [](ViewFixture&) {
                                     // True then false: bordered, and not literal, so the
                                     // operators are treated as a query.
                                     return queryField("Find in document", CanonicalSearchCapabilities::documentText(), true,
                                                       false, "river NOT (road OR name:map)");
                                 });

const ViewGalleryEntry kTranscriptLiteral("query-field.transcript.literal",
                                          "The transcript's find field: borderless and literal, operators unstyled",
                                          QSize(360, 40), [](ViewFixture&) {
                                              // The flags are the reverse of the document shot.
                                              // The escaped quotes belong to the text, so the
                                              // field holds quotes as well as operator words to
                                              // show as typed.
                                              return queryField("Find in transcript",
                                                                CanonicalSearchCapabilities::transcriptText(), false, true,
                                                                "\"to be\" OR NOT to be");
                                          });

}  // namespace
