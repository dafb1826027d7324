/*
 * Draws three panels of the merge review on a shared card: an editor for a clip's range, an editor
 * for how long images stay on screen, and a sheet that plays a composition. Each editor owns a
 * state object: edits go into the state, the state's changes come back through a binder, and
 * refresh copies them into the widgets. The sheet owns a player as well as a state, and its time
 * readout, picture overlay and name label listen to that player while reading their content from
 * the state. Those child views refer to the sheet's state, so they have to be gone before it is.
 * Showing a panel tells its state to appear; hiding or destroying the sheet tells its state to
 * disappear, which stops playback.
 */
#include "Tovrin/mergereview/mergereview_ui/merge_detail_panel_views.h"

#include "Tovrin/compositionpreview/compositionpreview_ui/composition_preview_surface.h"
#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/thumbnails/thumbnails_ui/media_moment_thumbnail_view.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QStyleOptionSlider>

#include <cmath>

namespace tovrin {

namespace {

QString shownText(const std::string& value) { return QString::fromStdString(value); }

// The card every panel is drawn on, its items 12 apart inside 20 of inset.
QVBoxLayout* panelCard(QWidget* panel) {
    tovrinMaterialBackground(panel, TovrinMaterialRole::raisedCard, TovrinShape::roundedRectangle(14));
    // With auto fill on, Qt would paint the palette's background over the whole rectangle first,
    // and it would show at the rounded corners.
    panel->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(12);
    return stack;
}

// The label starts without a parent and gets one when it joins a layout or is given one. Plain
// text keeps a file name or message containing markup characters from being read as rich text.
// Without a role the font stays as it is.
QLabel* panelText(const QString& shown, std::optional<TovrinTypographyRole> role, bool wraps = false) {
    auto* made = new QLabel(shown);
    made->setTextFormat(Qt::PlainText);
    made->setWordWrap(wraps);
    if (role) tovrinFont(made, *role);
    return made;
}

// Return and Enter for the default action, Escape for the cancel action:
// shortcuts of the panel, so that Escape never reaches the sheet's Cancel
// (a default button acts only in a dialog of its own).
void panelKeys(QWidget* panel, const std::function<void()>& accept, const std::function<void()>& cancel) {
    const auto bind = [panel](Qt::Key key, const std::function<void()>& run) {
        auto* shortcut = new QShortcut(QKeySequence(key), panel);
        // The keys work while the focus is on the panel or inside it, and not elsewhere in the
        // window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, panel, run);
    };
    // Qt has separate keys for the main Return and the keypad's Enter, so both are bound. An empty
    // accept, as the preview sheet passes, leaves both to the focused widget.
    if (accept) {
        bind(Qt::Key_Return, accept);
        bind(Qt::Key_Enter, accept);
    }
    // Bound without a test for empty, so callers have to pass a cancel action.
    bind(Qt::Key_Escape, cancel);
}

// Cancel, a flexible space, Apply.
QHBoxLayout* buttonRow(QPushButton* cancel, QPushButton* apply) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(apply);
    apply->setDefault(true);
    return row;
}

QLineEdit* panelField(const char* placeholder, const char* identifier) {
    auto* made = new QLineEdit;
    made->setPlaceholderText(QString::fromUtf8(placeholder));
    // The placeholder vanishes once something is typed, so the same words also serve as the
    // lasting accessible name.
    made->setAccessibleName(QString::fromUtf8(placeholder));
    setAutomationIdentifier(made, identifier);
    return made;
}

// Shows the state's text without moving the cursor of an unchanged field.
void showText(QLineEdit* line, const std::string& value) {
    const QString shown = shownText(value);
    // Each keystroke goes to the state and comes back here through refresh. Calling setText with
    // equal text would throw the cursor to the end, so a digit typed in the middle of "1:30" would
    // lose its place.
    if (line->text() != shown) line->setText(shown);
}

}  // namespace

// ---- Range editor

MergeRangeEditor::MergeRangeEditor(std::unique_ptr<MergeRangeEditorState> state, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)) {
    using S = MergeRangeEditorState;
    auto* stack = panelCard(this);
    setMinimumWidth(380);
    stack->addWidget(panelText(QString::fromUtf8(S::kTitle), TovrinTypographyRole::sectionHeading));
    auto* name = new ElidingLabel(shownText(m_state->fileName()));
    // Cutting in the middle keeps the beginning of the name and its extension readable.
    name->setElideMode(Qt::ElideMiddle);
    stack->addWidget(name);
    m_start = panelField(S::kStart, MergeDetailIDs::rangeStart);
    m_end = panelField(S::kEnd, MergeDetailIDs::rangeEnd);
    stack->addWidget(m_start);
    stack->addWidget(m_end);
    m_status = panelText({}, std::nullopt, true);
    stack->addWidget(m_status);
    m_validation = panelText(QString::fromUtf8(S::kValidation), TovrinTypographyRole::metadata, true);
    setAutomationIdentifier(m_validation, MergeDetailIDs::rangeValidation);
    stack->addWidget(m_validation);
    m_cancel = new QPushButton(QString::fromUtf8(S::kCancel));
    // Inside a dialog an auto-default button becomes the default when focused; turning that off
    // leaves the role with Apply.
    m_cancel->setAutoDefault(false);
    m_apply = new QPushButton(QString::fromUtf8(S::kApply));
    setAutomationIdentifier(m_apply, MergeDetailIDs::rangeApply);
    stack->addLayout(buttonRow(m_cancel, m_apply));

    // textEdited reports the user's typing but not setText, so the text that refresh writes does
    // not run back into the state.
    connect(m_start, &QLineEdit::textEdited, this, [this](const QString& t) { m_state->setStart(t.toStdString()); });
    connect(m_end, &QLineEdit::textEdited, this, [this](const QString& t) { m_state->setEnd(t.toStdString()); });
    connect(m_apply, &QPushButton::clicked, this, [this] { m_state->apply(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_state->cancel(); });
    // The keys call the state directly instead of clicking the buttons, so a button's enabled look
    // has no bearing on them.
    panelKeys(this, [this] { m_state->apply(); }, [this] { m_state->cancel(); });
    m_binder.bind(this, *m_state,
                  {MergeRangeEditorProperty::start, MergeRangeEditorProperty::end, MergeRangeEditorProperty::duration,
                   MergeRangeEditorProperty::loading},
                  [this] { refresh(); });
    // The first fill; later ones come through the binder.
    refresh();
}

// The binding refers to the state, which is destroyed with the members after this body has run, so
// it is released here first.
MergeRangeEditor::~MergeRangeEditor() { m_binder.unbind(this); }

// Prefers 440 wide, though the minimum of 380 lets a tight parent squeeze it; the height follows
// the layout.
QSize MergeRangeEditor::sizeHint() const { return {440, QWidget::sizeHint().height()}; }

// Runs at each show, not just the first, so the state's appear can be called again on the same
// editor.
void MergeRangeEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_state->appear();
    m_start->setFocus(Qt::OtherFocusReason);
}

void MergeRangeEditor::refresh() {
    showText(m_start, m_state->start());
    showText(m_end, m_state->end());
    m_status->setText(shownText(m_state->statusText()));
    // The help line is metadata; the reading and unavailable texts are plain.
    tovrinFont(m_status, m_state->status() == MergeRangeEditorState::Status::ready ? TovrinTypographyRole::metadata
                                                                                  : TovrinTypographyRole::body);
    // A hidden label takes no room in the layout, so the card is shorter while there is nothing to
    // complain about.
    m_validation->setVisible(m_state->showsValidation());
    m_apply->setEnabled(m_state->canApply());
}

// ---- Image display duration editor

MergeImageDurationEditor::MergeImageDurationEditor(std::unique_ptr<MergeImageDurationEditorState> state, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)) {
    using S = MergeImageDurationEditorState;
    auto* stack = panelCard(this);
    // A fixed width gives the wrapped texts a known measure to break their lines at.
    setFixedWidth(440);
    stack->addWidget(panelText(QString::fromUtf8(S::kTitle), TovrinTypographyRole::sectionHeading));
    // Read once here and not in refresh, so what the editor applies to is settled when it is
    // built.
    stack->addWidget(panelText(shownText(m_state->appliesToText()), TovrinTypographyRole::metadata, true));
    m_field = panelField(S::kPlaceholder, MergeDetailIDs::imageDurationSeconds);
    stack->addWidget(m_field);
    stack->addWidget(panelText(QString::fromUtf8(S::kNote), TovrinTypographyRole::metadata, true));
    m_rejected = panelText(QString::fromUtf8(S::kRejected), TovrinTypographyRole::metadata, true);
    setAutomationIdentifier(m_rejected, MergeDetailIDs::imageDurationValidation);
    stack->addWidget(m_rejected);
    m_cancel = new QPushButton(QString::fromUtf8(S::kCancel));
    m_cancel->setAutoDefault(false);
    m_apply = new QPushButton(QString::fromUtf8(S::kApply));
    setAutomationIdentifier(m_apply, MergeDetailIDs::imageDurationApply);
    stack->addLayout(buttonRow(m_cancel, m_apply));

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& t) { m_state->setText(t.toStdString()); });
    connect(m_apply, &QPushButton::clicked, this, [this] { m_state->apply(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_state->cancel(); });
    panelKeys(this, [this] { m_state->apply(); }, [this] { m_state->cancel(); });
    // canApply is read again just when one of these two properties changes, so whatever it depends
    // on has to show up as a change of text or of rejected.
    m_binder.bind(this, *m_state, {MergeImageDurationEditorProperty::text, MergeImageDurationEditorProperty::rejected},
                  [this] { refresh(); });
    refresh();
}

MergeImageDurationEditor::~MergeImageDurationEditor() { m_binder.unbind(this); }

void MergeImageDurationEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_state->appear();
    m_field->setFocus(Qt::OtherFocusReason);
}

// Copies the state into the widgets; it writes nothing back, so it can run at any time after the
// constructor has made them.
void MergeImageDurationEditor::refresh() {
    showText(m_field, m_state->text());
    m_rejected->setVisible(m_state->rejected());
    m_apply->setEnabled(m_state->canApply());
}

// ---- Preview

namespace {
// Height of the strip at the bottom of the box. The overlay's size hint and the sheet's own layout
// both subtract it, so they agree on the picture's area.
constexpr int kPreviewControlsHeight = 40;

// A position slider that goes where it is clicked (not a page towards it),
// then drags from there.
class SeekSlider final : public QSlider {
public:
    SeekSlider() : QSlider(Qt::Horizontal) {}

protected:
    // Moves the handle under the pointer first, then lets QSlider handle the press as one on the
    // handle.
    void mousePressEvent(QMouseEvent* event) override {
        // With an empty range there is no position to go to, so the press is left to QSlider.
        if (event->button() == Qt::LeftButton && maximum() > minimum()) {
            QStyleOptionSlider option;
            initStyleOption(&option);
            const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
            // A press on the handle itself must not shift it, or the position would jump a little
            // at the start of each drag.
            if (!handle.contains(event->position().toPoint())) {
                const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
                // The handle's left edge travels the groove less the handle's own width; at least
                // 1 keeps the span positive in a very narrow slider. With a groove of 200 from x 0
                // and a handle of 20, the span is 180, and a click at x 100 gives 90, half of the
                // range. A click at x 5 gives -5, which becomes the minimum.
                const int span = std::max(1, groove.width() - handle.width());
                const int at = event->position().toPoint().x() - groove.x() - handle.width() / 2;
                setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), at, span, option.upsideDown));
                // SliderMove changes nothing itself: it announces, through actionTriggered, the
                // position set just before. The sheet seeks on that signal, so the position has to
                // be set first.
                triggerAction(QAbstractSlider::SliderMove);
            }
        }
        // Comes last because the handle now lies under the pointer; before the move, the same
        // press would count as one on the groove.
        QSlider::mousePressEvent(event);
    }
};

// "x,y,w,h" of a widget in its window's coordinates.
QString windowRect(const QWidget* widget) {
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return QStringLiteral("%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(widget->width()).arg(widget->height());
}
}  // namespace

MergePreviewTime::MergePreviewTime(const MergePreviewSheetState& state, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = panelText({}, TovrinTypographyRole::numericReadout);
    layout->addWidget(m_label);
    setAutomationIdentifier(this, MergeDetailIDs::previewTime);
    // Bound to the player, whose seconds change, while the text comes from the state. The callback
    // holds the state by reference, so the state has to outlive this widget.
    m_binder.bind(this, state.player(), {CompositionPreviewPlayer::secondsKey},
                  [this, &state] { m_label->setText(shownText(state.timeText())); });
    m_label->setText(shownText(state.timeText()));
}

QString MergePreviewTime::text() const { return m_label->text(); }

MergePreviewPicture::MergePreviewPicture(const MergePreviewSheetState& state, MergePreviewThumbnails thumbnails,
                                         QSize playerSize, QWidget* parent)
    : QWidget(parent), m_state(state), m_thumbnails(thumbnails), m_playerSize(playerSize) {
    // Mouse events pass through to whatever lies beneath the overlay.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_binder.bind(this, state.player(), {CompositionPreviewPlayer::secondsKey, CompositionPreviewPlayer::playerKey},
                  [this] { refresh(); });
    refresh();
}

QSize MergePreviewPicture::sizeHint() const {
    // A box of 640 by 360 gives 640 by 320; a box lower than the controls gives a height of 0, not
    // a negative one.
    return {m_playerSize.width(), std::max(0, m_playerSize.height() - kPreviewControlsHeight)};
}

// Where the image goes: the canvas's shape fitted into this widget, or an empty rectangle when the
// overlay is not an image. A canvas without a positive width and height counts as 16 by 9. A
// square canvas in an area of 640 by 320 gives a picture of 320 by 320. It reads m_shown, so that
// has to be current before the call.
QRect MergePreviewPicture::imageRect() const {
    if (m_shown.kind != MergePreviewOverlay::Kind::image) return {};
    const auto& canvas = m_state.preview().canvas;
    const QSizeF aspect = canvas.width > 0 && canvas.height > 0 ? QSizeF(canvas.width, canvas.height) : QSizeF(16, 9);
    return momentTilePictureRect(aspect, QRectF(rect()), MomentTileContentMode::fit).toAlignedRect();
}

void MergePreviewPicture::refresh() {
    const MergePreviewOverlay now = m_state.overlay();
    // Set before the early return, so the first call settles the visibility even if the overlay
    // equals the initial m_shown.
    setVisible(now.kind != MergePreviewOverlay::Kind::none);
    // This runs at each change of the player's seconds; an unchanged overlay must not set the
    // thumbnail's content anew each time.
    if (now == m_shown) return;
    // Stored before imageRect is called below, since that works from m_shown and not from now.
    m_shown = now;
    // Without a source of frames an image overlay is treated like other overlays that have no
    // picture: the widget shows, but just as a black area.
    const bool image = now.kind == MergePreviewOverlay::Kind::image && m_thumbnails.frames;
    if (image) {
        MediaMomentThumbnailView::Content content;
        content.mediaURL = now.imageURL;
        content.mediaKind = MediaKind::image;
        content.seconds = 0;
        // The player's size constrained to the canvas's aspect: the tile
        // draws in its display size, so that is its rectangle here.
        content.displaySize = QSizeF(imageRect().size());
        content.identity = now.imageURL;
        content.contentMode = MomentTileContentMode::fit;
        content.showsTileBackground = false;
        // Made for the first image and reused for later ones; as a child of this widget it is also
        // destroyed with it.
        if (!m_image) m_image = new MediaMomentThumbnailView(*m_thumbnails.frames, m_thumbnails.files, content, this);
        else m_image->setContent(content);
        m_image->setGeometry(imageRect());
    }
    if (m_image) m_image->setVisible(image);
    update();
}

void MergePreviewPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Covers the player's surface beneath, and fills the bars around an image that does not have
    // the widget's shape.
    painter.fillRect(rect(), Qt::black);
}

void MergePreviewPicture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_image) return;
    // Only the size differs, so the rest of the content is carried over. If the current overlay is
    // not an image the size becomes empty, and refresh sets it again when the next image is shown.
    MediaMomentThumbnailView::Content content = m_image->content();
    content.displaySize = QSizeF(imageRect().size());
    m_image->setContent(content);
    m_image->setGeometry(imageRect());
}

MergePreviewPictureLabel::MergePreviewPictureLabel(const MergePreviewSheetState& state, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new ElidingLabel(QString());
    m_label->setElideMode(Qt::ElideMiddle);
    // Its whole name beside the title while there is room, truncated when not.
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    tovrinFont(m_label, TovrinTypographyRole::metadata);
    layout->addWidget(m_label);
    setAutomationIdentifier(this, MergeDetailIDs::previewImageName);
    // Without a name from the state the text becomes empty, so an earlier name does not linger.
    // The accessible name sits on this widget and has to follow the inner label each time.
    const auto show = [this, &state] {
        const auto label = state.pictureLabel();
        m_label->setText(label ? shownText(*label) : QString());
        setAccessibleName(m_label->text());
    };
    m_binder.bind(this, state.player(), {CompositionPreviewPlayer::secondsKey}, show);
    show();
}

QString MergePreviewPictureLabel::text() const { return m_label->text(); }

// The state is built from *m_player, so m_player has to be declared before m_state: members are
// initialised in the order of their declaration and destroyed in reverse.
MergePreviewSheet::MergePreviewSheet(CompositionPreview preview, std::unique_ptr<CompositionPreviewPlayer> player,
                                     MergePreviewBox box, MergePreviewThumbnails thumbnails,
                                     std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      m_player(std::move(player)),
      m_state(std::make_unique<MergePreviewSheetState>(std::move(preview), *m_player)),
      m_onClose(std::move(onClose)) {
    using S = MergePreviewSheetState;
    auto* stack = panelCard(this);
    const QSize boxSize(static_cast<int>(std::lround(box.width)), static_cast<int>(std::lround(box.height)));

    auto* header = new QHBoxLayout;
    header->addWidget(panelText(QString::fromUtf8(S::kTitle), TovrinTypographyRole::sectionHeading));
    header->addStretch(1);
    m_label = new MergePreviewPictureLabel(*m_state);
    header->addWidget(m_label);
    // Only a video output names what is on screen.
    if (m_state->preview().outputMedia != MediaComposition::OutputMedia::video) m_label->hide();
    stack->addLayout(header);

    // The box: the picture surface and the overlay over it take all but the
    // bottom 40 points, where the controls stand; the progress or the
    // failure over the middle. Every layer is a plain widget, so each is
    // drawn where it is laid out.
    m_box = new QWidget;
    m_box->setFixedSize(boxSize);
    setAutomationIdentifier(m_box, MergeDetailIDs::previewPlayer);
    m_box->setAccessibleName(QString::fromUtf8(S::kTitle));
    // A box of 640 by 400 gives a picture area of 640 by 360 and controls from y 360, 40 high. If
    // the box is just 30 high, the picture gets no height and the controls take all 30.
    const QRect pictureArea(0, 0, boxSize.width(), std::max(0, boxSize.height() - kPreviewControlsHeight));
    m_surface = new CompositionPreviewSurface(m_player.get(), m_box);
    m_surface->setGeometry(pictureArea);
    // Made after the surface, so it is stacked above it; siblings lie in the order in which they
    // were created.
    m_picture = new MergePreviewPicture(*m_state, thumbnails, boxSize, m_box);
    m_picture->setGeometry(pictureArea);
    m_controls = new QWidget(m_box);
    m_controls->setGeometry(0, pictureArea.height(), boxSize.width(), boxSize.height() - pictureArea.height());
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(8, 4, 8, 4);
    m_play = new QToolButton;
    m_play->setAutoRaise(true);
    setAutomationIdentifier(m_play, MergeDetailIDs::previewPlay);
    m_position = new SeekSlider;
    setAutomationIdentifier(m_position, MergeDetailIDs::previewPosition);
    m_position->setAccessibleName(tr("Position"));
    // The slider counts whole milliseconds: a duration of 12.5 seconds gives 0 to 12500. A
    // negative duration gives an empty range. The page step below is thus one second and the
    // single step a quarter.
    m_position->setRange(0, std::max(0, static_cast<int>(std::lround(m_state->preview().duration * 1000))));
    m_position->setPageStep(1000);
    m_position->setSingleStep(250);
    controls->addWidget(m_play);
    controls->addWidget(m_position, 1);
    connect(m_play, &QToolButton::clicked, this, [this] {
        // The playback is asked for at each click, because it can be missing or replaced while the
        // sheet is open.
        if (PreviewPlayback* playing = m_player->player()) playing->isPlaying() ? playing->pause() : playing->play();
        refresh();
    });
    // Clicks, drags and keys alike: the slider's new position is where to go.
    connect(m_position, &QSlider::actionTriggered, this, [this](int) {
        PreviewPlayback* playing = m_player->player();
        if (!playing) return;
        playing->seek(m_position->sliderPosition() / 1000.0);
        // The readout (and this slider) at once, not at the next tick.
        m_player->setSeconds(playing->currentSeconds());
    });
    // These hold what the sheet shows as plain text. refresh and publishLayout write to them, so
    // they have to exist before the first refresh below.
    m_stateProbe = new Probe(QString::fromUtf8(kStateProbe), this);
    m_secondsProbe = new Probe(QString::fromUtf8(kSecondsProbe), this);
    m_layoutProbe = new Probe(QString::fromUtf8(kLayoutProbe), this);
    m_shownProbe = new Probe(QString::fromUtf8(kShownProbe), this);

    // This and the error text are children of the box but in no layout, so refresh places them by
    // hand. Created after the surface and the picture, they lie above both.
    m_preparing = new QWidget(m_box);
    auto* preparing = new QHBoxLayout(m_preparing);
    m_spinner = new ActivitySpinner(nullptr, 16);
    preparing->addWidget(m_spinner);
    preparing->addWidget(panelText(QString::fromUtf8(S::kPreparing), std::nullopt));
    m_preparing->setAccessibleName(QString::fromUtf8(S::kPreparing));
    m_error = panelText({}, std::nullopt, true);
    m_error->setParent(m_box);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setContentsMargins(8, 8, 8, 8);
    auto* boxRow = new QHBoxLayout;
    boxRow->addStretch(1);
    boxRow->addWidget(m_box);
    boxRow->addStretch(1);
    stack->addLayout(boxRow);

    auto* footer = new QHBoxLayout;
    m_time = new MergePreviewTime(*m_state);
    footer->addWidget(m_time);
    footer->addStretch(1);
    m_done = new QPushButton(QString::fromUtf8(S::kDone));
    setAutomationIdentifier(m_done, MergeDetailIDs::previewDone);
    footer->addWidget(m_done);
    stack->addLayout(footer);
    // The box plus the card's inset of 20 on either side: a box 640 wide makes a sheet of 680.
    setFixedWidth(boxSize.width() + 40);

    const auto close = [this] {
        if (m_onClose) m_onClose();
    };
    connect(m_done, &QPushButton::clicked, this, close);
    panelKeys(this, {}, close);
    m_binder.bind(this, *m_player,
                  {CompositionPreviewPlayer::playerKey, CompositionPreviewPlayer::preparingKey,
                   CompositionPreviewPlayer::errorKey, CompositionPreviewPlayer::secondsKey},
                  [this] { refresh(); });
    refresh();
}

MergePreviewSheet::~MergePreviewSheet() {
    // The binding and the playback connection go first, so that stopping the player cannot call
    // refresh on a sheet being taken down.
    m_binder.unbind(this);
    disconnect(m_playingConnection);
    // The player stops and its views go before it does.
    m_state->disappear();
    // Left to QWidget, the children would be deleted after the members, when the state and player
    // they refer to are gone. Direct children suffice: each deletes its own, and listing those as
    // well would delete them twice.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
}

void MergePreviewSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_state->appear();
    m_done->setFocus(Qt::OtherFocusReason);
    // Moves and resizes before the sheet was visible published nothing, so the first layout goes
    // out here.
    publishLayout();
}

void MergePreviewSheet::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Gone from the screen (removed, or the review closed): the player stops.
    m_state->disappear();
}

// Moves the playingChanged connection to the player's current playback. The old one is dropped
// first, or a replaced playback would go on triggering refresh; with no playback, none is made.
void MergePreviewSheet::followPlayback() {
    disconnect(m_playingConnection);
    m_followed = m_player->player();
    if (m_followed) m_playingConnection = connect(m_followed, &PreviewPlayback::playingChanged, this, [this] { refresh(); });
}

void MergePreviewSheet::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The published rectangles are in window coordinates, so they change when the sheet moves even
    // if nothing inside it does.
    publishLayout();
}

void MergePreviewSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    publishLayout();
}

void MergePreviewSheet::publishLayout() {
    if (!isVisible()) return;
    // Three entries parted by semicolons, each a name, an equals sign and a rectangle, such as
    // "name=28,412,32,32" for a widget 32 by 32 at 28, 412 in the window.
    m_layoutProbe->setText(QString::fromUtf8(MergeDetailIDs::previewPlay) + QLatin1Char('=') + windowRect(m_play) +
                           QLatin1Char(';') + QString::fromUtf8(MergeDetailIDs::previewPosition) + QLatin1Char('=') +
                           windowRect(m_position) + QLatin1Char(';') + QString::fromUtf8(kPictureArea) +
                           QLatin1Char('=') + windowRect(m_surface));
}

// Brings all the widgets in line with the player. It serves as the one callback for the binder,
// the playback's signal and the play button, so it works from the current values and not from what
// changed.
void MergePreviewSheet::refresh() {
    PreviewPlayback* playing = m_player->player();
    // Done before the rest, so that a new playback's later pauses and starts are heard.
    if (playing != m_followed) followPlayback();
    m_surface->setVisible(playing);
    m_controls->setVisible(playing);
    m_play->setIcon(style()->standardIcon(playing && playing->isPlaying() ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_play->setAccessibleName(playing && playing->isPlaying() ? tr("Pause") : tr("Play"));
    // While the user holds the handle the clock must not pull it away. Otherwise 1.25 seconds puts
    // it at 1250.
    if (!m_position->isSliderDown()) m_position->setValue(static_cast<int>(std::lround(m_player->seconds() * 1000)));

    const bool preparing = m_player->preparing();
    m_preparing->setVisible(preparing);
    m_spinner->setSpinning(preparing);
    // The size has to be settled before centring: 120 by 32 in a box of 640 by 360 goes to 260,
    // 164.
    m_preparing->adjustSize();
    m_preparing->move((m_box->width() - m_preparing->width()) / 2, (m_box->height() - m_preparing->height()) / 2);

    const auto& error = m_player->error();
    m_error->setVisible(error.has_value());
    m_error->setText(error ? shownText(*error) : QString());
    // The error fills the whole box and is centred by its alignment, so a long message can wrap
    // across the full width.
    m_error->setGeometry(0, 0, m_box->width(), m_box->height());

    // The first match wins: an error outranks preparing, and preparing outranks the playback, so a
    // playback that exists during either is not reported.
    m_stateProbe->setText(QString::fromLatin1(error       ? "failed"
                                              : preparing ? "preparing"
                                              : !playing  ? "idle"
                                              : playing->isPlaying() ? "playing"
                                                                     : "paused"));
    // Whole seconds, rounded down: 2.7 gives 2. The tiny addition makes a value a hair under a
    // whole second count as that second, so 2.9999999999 gives 3 and not 2.
    m_secondsProbe->setText(QString::number(static_cast<int>(std::floor(m_player->seconds() + 1e-9))));
    m_shownProbe->setText(shownText(m_state->pictureLabel().value_or("none")));
    // Showing or hiding the controls can change the layout, so the rectangles are published again
    // after everything else is set.
    publishLayout();
}

}  // namespace tovrin
