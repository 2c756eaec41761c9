/*
 * Shows one note as a title line above a plain-text editor and edits it through a presenter that
 * holds the item, the mode and the rows. Typing goes to the presenter as it happens, and the
 * presenter's signals come back to update(), which refills the texts and sets what may be edited,
 * and to updateButtons(). A flag, m_filling, tells text set by update() from text typed by the
 * user. A save hands the texts over once more, and its outcome arrives later through a signal that
 * ends in showResult().
 */
#include "VHNoteView.h"

#include "VHDetailMetrics.h"
#include "VHDetailPresenter.h"
#include "VHItemData.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Serves both as the key of the note's row and as the key of the value in the item's own data,
// which storedNote() falls back to.
const QString kNote = QStringLiteral("note");

QPushButton *makeButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    return button;
}

} // namespace

// Builds the widgets, then wires them to the presenter, and calls update() last, so an item the
// presenter already holds is shown without waiting for a signal.
VHNoteView::VHNoteView(VHDetailPresenter *presenter, QWidget *parent)
    : QWidget(parent)
    , m_presenter(presenter)
    , m_title(new QLineEdit(this))
    , m_text(new QPlainTextEdit(this))
    , m_error(new QLabel(this))
    , m_notice(new QLabel(this))
    , m_editButton(makeButton(tr("Edit"), QStringLiteral("noteEditButton"), this))
    , m_saveButton(makeButton(tr("Save"), QStringLiteral("noteSaveButton"), this))
    , m_cancelButton(makeButton(tr("Cancel"), QStringLiteral("noteCancelButton"), this))
    , m_restoreButton(makeButton(tr("Restore"), QStringLiteral("noteRestoreButton"), this))
    , m_favoriteButton(makeButton(tr("Favorite"), QStringLiteral("noteFavoriteButton"), this))
{
    setObjectName(QStringLiteral("noteView"));
    setAccessibleName(tr("Note"));
    m_title->setObjectName(QStringLiteral("noteTitleField"));
    m_title->setAccessibleName(tr("Title"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_text->setObjectName(QStringLiteral("noteTextView"));
    m_text->setAccessibleName(tr("Note"));
    // An edit is taken back by Cancel, not step by step.
    m_text->setUndoRedoEnabled(false);
    // Tab moves the keyboard on instead of typing a tab character, so the editor does not trap
    // keyboard users.
    m_text->setTabChangesFocus(true);
    QFont body;
    body.setFamilies({ QStringLiteral("Helvetica Neue"), QStringLiteral("Helvetica"),
        QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });
    body.setStyleHint(QFont::SansSerif);
    body.setWeight(QFont::Light);
    body.setPointSizeF(15.0);
    m_text->setFont(body);
    m_text->document()->setDocumentMargin(QFontMetrics(body).averageCharWidth());
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Text, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    m_text->setPalette(palette);
    m_favoriteButton->setCheckable(true);
    m_error->setObjectName(QStringLiteral("noteErrorLabel"));
    m_error->setAccessibleName(tr("Save problem"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b3261e; padding: 4px 12px;"));
    m_error->hide();
    m_notice->setObjectName(QStringLiteral("noteNoticeLabel"));
    m_notice->setAccessibleName(tr("Changes made elsewhere"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color: #5f4b00; padding: 4px 12px;"));
    m_notice->hide();

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 6);
    header->addWidget(m_title);
    // The title has a fixed width that follows its text, so the stretch takes up the rest of the
    // line.
    header->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 6);
    buttons->addWidget(m_favoriteButton);
    buttons->addStretch(1);
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(m_editButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addLayout(buttons);
    layout->addWidget(m_error);
    layout->addWidget(m_notice);
    layout->addWidget(m_text, 1);
    setTabOrder(m_title, m_text);

    connect(m_editButton, &QPushButton::clicked, this, &VHNoteView::edit);
    connect(m_saveButton, &QPushButton::clicked, this, &VHNoteView::save);
    connect(m_cancelButton, &QPushButton::clicked, this, &VHNoteView::cancel);
    connect(m_restoreButton, &QPushButton::clicked, m_presenter, &VHDetailPresenter::restore);
    // toggled also fires when code changes the check state, which is why updateButtons() blocks
    // the button's signals while it sets it.
    connect(m_favoriteButton, &QPushButton::toggled, m_presenter, &VHDetailPresenter::setFavorite);
    // Typed or set through the accessibility interface: the title is the field's text.
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString &title) {
        m_presenter->setTitle(title);
        updateTitleTextFieldMetrics();
    });
    // Every keystroke reaches the presenter, so whatever saves the item (this
    // view, the menu, the unsaved-changes question) saves what is typed.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // Text put in by update() is not an edit. The mode check alone would not catch it, because
        // update() also fills the editor in edit mode as long as nothing has been changed.
        if (m_filling || !m_presenter->editMode())
            return;
        // With no note row, or when the presenter does not accept the value, the item is still
        // marked as changed, so that update() leaves the typed text alone.
        const int row = noteRow();
        if (row < 0 || !m_presenter->setRowValue(row, m_text->toPlainText()))
            m_presenter->setChanged(true);
    });

    // The presenter's item, mode and rows are what the view shows.
    connect(m_presenter, &VHDetailPresenter::itemChanged, this, [this] {
        m_error->hide();
        m_notice->hide();
        update();
    });
    connect(m_presenter, &VHDetailPresenter::notice, this, [this](const QString &text) {
        m_notice->setText(text);
        // The accessible name stays a fixed heading, so the message itself is given to assistive
        // technology as the description.
        m_notice->setAccessibleDescription(text);
        m_notice->show();
    });
    connect(m_presenter, &VHDetailPresenter::rowsChanged, this, &VHNoteView::update);
    connect(m_presenter, &VHDetailPresenter::modeChanged, this, [this](bool on) {
        // Messages from earlier are cleared on entering edit mode only; leaving it does not hide
        // them here.
        if (on) {
            m_error->hide();
            m_notice->hide();
        }
        update();
        if (!on)
            return;
        // Once the container shows this view: a new note is named first, an
        // existing one is written in.
        QTimer::singleShot(0, this, [this] {
            // The call runs from the event loop, and by then the edit may have ended or another
            // view may be showing; taking the keyboard would then be wrong.
            if (!m_presenter->editMode() || !isVisible())
                return;
            const VHItemPtr item = m_presenter->item();
            if (item && item->isNewItem()) {
                m_title->setFocus(Qt::OtherFocusReason);
                m_title->selectAll();
            } else {
                m_text->setFocus(Qt::OtherFocusReason);
            }
        });
    });
    connect(m_presenter, &VHDetailPresenter::busyChanged, this, &VHNoteView::updateButtons);
    connect(m_presenter, &VHDetailPresenter::saveFinished, this, &VHNoteView::showResult);
    connect(m_presenter, &VHDetailPresenter::writeFinished, this, [this](bool ok, const QString &message) {
        if (!ok) {
            m_error->setText(tr("The note could not be changed: %1").arg(message));
            m_error->show();
        }
        updateButtons();
    });
    update();
}

// Looks the row up anew on each call, since the presenter may rebuild its rows and an index kept
// from before could point at another one. Gives -1 when there is no note row.
int VHNoteView::noteRow() const
{
    const VHRowItemList &rows = m_presenter->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i)->key() == kNote)
            return int(i);
    }
    return -1;
}

// The row's value comes first. If the row is missing or its value is null or undefined, the item's
// own data is read, but only when it has no fields entry; otherwise the note is empty.
QString VHNoteView::storedNote() const
{
    const int row = noteRow();
    if (row >= 0) {
        const QJsonValue value = m_presenter->rows().at(row)->objectValue();
        if (!value.isUndefined() && !value.isNull())
            return VHItemData::valueText(value);
    }
    const VHItemPtr item = m_presenter->item();
    if (item && !item->data().contains(VHItemData::Fields))
        return item->dataValue(kNote).toString(); // a note from before items had fields
    return QString();
}

// Hides QWidget::update(), so a plain update() call in this class refills the view instead of
// scheduling a repaint.
void VHNoteView::update()
{
    const bool editing = m_presenter->editMode();
    m_title->setReadOnly(!editing);
    m_text->setReadOnly(!editing);
    m_title->setFrame(editing);
    // Outside edit mode Tab passes over the title, while a click still reaches it so that its text
    // can be selected and copied.
    m_title->setFocusPolicy(editing ? Qt::StrongFocus : Qt::ClickFocus);
    // In edit mode the texts are the user's until a save or cancel ends it:
    // rows rebuilt meanwhile must not overwrite what is being typed.
    if (!editing || !m_presenter->isChanged()) {
        // setPlainText() emits textChanged before it returns, so the flag has to be up around the
        // whole fill and down again straight after it, or later typing would be ignored.
        m_filling = true;
        if (m_title->text() != m_presenter->title())
            m_title->setText(m_presenter->title());
        const QString note = storedNote();
        // Setting equal text would still move the cursor back to the start, so the editor is
        // touched only when the note differs.
        if (m_text->toPlainText() != note)
            m_text->setPlainText(note);
        m_filling = false;
    }
    updateButtons();
    updateTitleTextFieldMetrics();
}

// Derives every button from the presenter's state, so it can be called at any time. For a trashed
// item outside edit mode, for example, Restore shows and Favorite is visible but disabled, while
// Edit, Save and Cancel are hidden.
void VHNoteView::updateButtons()
{
    const bool shown = m_presenter->item() != nullptr;
    const bool editing = m_presenter->editMode();
    const bool trashed = m_presenter->isTrashed();
    m_editButton->setVisible(shown && !editing && !trashed);
    m_saveButton->setVisible(shown && editing);
    m_cancelButton->setVisible(shown && editing);
    m_restoreButton->setVisible(shown && trashed);
    m_favoriteButton->setVisible(shown);
    m_favoriteButton->setEnabled(!trashed);
    // Without the blocker, setChecked() would emit toggled and send the state just read back to
    // the presenter as if the user had clicked.
    const QSignalBlocker blocker(m_favoriteButton);
    m_favoriteButton->setChecked(m_presenter->isFavorite());
    m_favoriteButton->setText(m_presenter->isFavorite() ? tr("Favorite ★") : tr("Favorite ☆"));
    m_saveButton->setEnabled(!m_presenter->isSaving());
}

// When the presenter refuses the edit, the keyboard stays where it is. Otherwise the text gets it
// at once, and the deferred step in the modeChanged handler may then move it to the title of a new
// item.
void VHNoteView::edit()
{
    if (!m_presenter->edit())
        return;
    m_text->setFocus(Qt::OtherFocusReason);
}

// Gives false outside edit mode, otherwise the presenter's answer to the save request. The message
// for the user comes from showResult(), when saveFinished arrives.
bool VHNoteView::save()
{
    if (!m_presenter->editMode())
        return false;
    const int row = noteRow();
    if (row >= 0)
        m_presenter->setRowValue(row, m_text->toPlainText());
    m_presenter->setTitle(m_title->text());
    return m_presenter->save();
}

void VHNoteView::cancel()
{
    m_presenter->cancel();
}

// Runs on saveFinished. A success also removes the message of an earlier failed try.
void VHNoteView::showResult(bool ok, const QString &message)
{
    if (ok) {
        m_error->hide();
    } else {
        // The note stays in edit mode with what was typed; the user may try again or cancel.
        m_error->setText(tr("The note could not be saved: %1").arg(message));
        m_error->show();
    }
    updateButtons();
}

// Fits the title field to its text and the view's width, so it must run after a change of either.
// Before the layout has placed the field its x is 0, and the header's left margin of 12 stands in.
// A text 200 wide, for example, is passed on as 212, which leaves room around it.
void VHNoteView::updateTitleTextFieldMetrics()
{
    const int x = m_title->geometry().x() > 0 ? m_title->geometry().x() : 12;
    const int text = VHDetailMetrics::textWidth(m_title->font(), m_title->text()) + 12;
    m_title->setFixedWidth(VHDetailMetrics::titleFieldWidth(text, x, width(), width()));
}

void VHNoteView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateTitleTextFieldMetrics();
}
