#include "VHDetailTableView.h"

#include "VHDetailRoles.h"

#include <QAccessible>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

VHDetailTableView::VHDetailTableView(QWidget *parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("detailTable"));
    setAccessibleName(tr("Fields"));
    // The table itself never selects (selectionCommand()); a selection can only
    // come from an assistive technology's action on a cell, which is read as
    // that cell's activation.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(true);
    setTabKeyNavigation(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    verticalHeader()->setMinimumSectionSize(24);
    verticalHeader()->setDefaultSectionSize(24);
    // Rows move only within the table, and only where the model allows it.
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragEnabled(false); // the drag starts here, from the pressed label
    setDropIndicatorShown(true);
}

void VHDetailTableView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    if (!selectionModel())
        return;
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection &selected) {
        if (selected.isEmpty())
            return;
        const QModelIndex index = selected.first().topLeft();
        selectionModel()->clearSelection();
        if (index.isValid())
            Q_EMIT activatedByAccessibility(index.column(), index.row());
    });
}

QItemSelectionModel::SelectionFlags VHDetailTableView::selectionCommand(const QModelIndex &, const QEvent *) const
{
    return QItemSelectionModel::NoUpdate;
}

void VHDetailTableView::updateSpans()
{
    clearSpans();
    if (!model())
        return;
    for (int row = 0; row < model()->rowCount(); ++row) {
        if (model()->index(row, 0).data(VHDetailRoles::GroupHeader).toBool())
            setSpan(row, 0, 1, model()->columnCount());
    }
}

void VHDetailTableView::commitOpenEditor()
{
    if (state() != EditingState)
        return;
    const QModelIndex current = currentIndex();
    const EditTriggers triggers = editTriggers();
    setEditTriggers(NoEditTriggers);
    setCurrentIndex(QModelIndex()); // leaving a cell commits and closes its editor
    if (current.isValid() && current.model() == model())
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    setEditTriggers(triggers);
}

bool VHDetailTableView::openField(const QModelIndex &index)
{
    if (!index.isValid() || index.model() != model())
        return false;
    scrollTo(index);
    if (QWidget *open = indexWidget(index); open && currentIndex() == index) {
        open->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The editor takes the keyboard as it opens. The table is not given the
    // keyboard first: arriving in a table without a current cell opens the
    // first field, and the table's own focus, reported after the field's,
    // would leave a screen reader on the table.
    if (currentIndex() == index)
        QAbstractItemView::edit(index);
    else
        setCurrentIndex(index);
    if (QWidget *editor = indexWidget(index)) {
        if (!editor->hasFocus())
            editor->setFocus(Qt::OtherFocusReason);
        return true;
    }
    setFocus(Qt::OtherFocusReason);
    return false;
}

void VHDetailTableView::placeCaretAtEnd(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->end(false);
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(editor)) {
        QTextCursor cursor = text->textCursor();
        cursor.movePosition(QTextCursor::End);
        text->setTextCursor(cursor);
    }
}

void VHDetailTableView::tellCaret(QWidget *editor)
{
    int caret = -1;
    if (const auto *line = qobject_cast<const QLineEdit *>(editor))
        caret = line->cursorPosition();
    else if (const auto *text = qobject_cast<const QPlainTextEdit *>(editor))
        caret = text->textCursor().position();
    if (caret < 0 || !QAccessible::isActive())
        return;
    // The editor's text was filled in before it had the keyboard, which moved
    // its caret. A screen reader that handles that caret event after the focus
    // is set takes the field for its focus without a word, and then says
    // nothing of the focus itself: not the label, not that the field is empty.
    // It passes over a caret event of an object when a later one of the same
    // object has come, but only when no other object's came between: this one
    // goes after whatever opening the field did (a password's generator fills
    // its own fields), so that the focus is what the field is presented by.
    QAccessibleTextCursorEvent event(editor, caret);
    QAccessible::updateAccessibility(&event);
}

void VHDetailTableView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        if (m_passClicks)
            QTableView::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    const int column = row < 0 ? -1 : columnAt(at.x());
    Q_EMIT clicked(column, row, 1);
    m_dragIndex = QPersistentModelIndex();
    if (m_passClicks && row >= 0 && column >= 0) {
        const QModelIndex index = model()->index(row, column);
        if (index.flags() & Qt::ItemIsDragEnabled) {
            m_dragIndex = index;
            m_pressPos = at;
        }
    }
    if (m_passClicks)
        QTableView::mousePressEvent(event);
    else if (row >= 0 && column >= 0)
        setCurrentIndex(model()->index(row, column)); // keyboard focus follows, nothing is selected
}

void VHDetailTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    const int column = row < 0 ? -1 : columnAt(at.x());
    Q_EMIT clicked(column, row, 2);
    if (m_passClicks)
        QTableView::mouseDoubleClickEvent(event);
}

void VHDetailTableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_passClicks)
        QTableView::mouseReleaseEvent(event);
}

void VHDetailTableView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_passClicks && m_dragIndex.isValid() && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const QModelIndex index = m_dragIndex;
        m_dragIndex = QPersistentModelIndex();
        startRowDrag(index);
        return;
    }
    if (m_passClicks)
        QTableView::mouseMoveEvent(event);
}

void VHDetailTableView::keyPressEvent(QKeyEvent *event)
{
    // Copying is the owner's: values go through the password clipboard, and the
    // shown text of a concealed value is only dots.
    if (event->matches(QKeySequence::Copy)) {
        event->ignore();
        return;
    }
    const bool activate
        = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (!m_passClicks && activate && currentIndex().isValid()) {
        Q_EMIT activatedByKeyboard(currentIndex().column(), currentIndex().row());
        return;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex VHDetailTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if ((cursorAction != MoveNext && cursorAction != MovePrevious) || !model()) {
        // The arrows stay on the cells: the column of delete buttons past the
        // values (empty in most rows) is no cell the keyboard goes to.
        const QModelIndex current = currentIndex();
        const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
        if (next.isValid() && current.isValid() && next.row() == current.row()
            && !(next.flags() & Qt::ItemIsSelectable))
            return current;
        return next;
    }
    const int columns = model()->columnCount();
    const int cells = model()->rowCount() * columns;
    const QModelIndex current = currentIndex();
    int at = current.isValid() ? current.row() * columns + current.column() : -1;
    const int step = cursorAction == MoveNext ? 1 : -1;
    for (at += step; at >= 0 && at < cells; at += step) {
        const QModelIndex candidate = model()->index(at / columns, at % columns);
        const Qt::ItemFlags flags = candidate.flags();
        const bool takesInput = flags & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        const bool readable = candidate.column() == 1 && (flags & Qt::ItemIsSelectable);
        if (m_passClicks ? takesInput : readable)
            return candidate;
    }
    return QModelIndex();
}

bool VHDetailTableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A key typed on a cell whose field is closed opens the field and goes in
    // after its text: the standard handling opens it with the whole text
    // selected, and the key replaced the value. A check box's Space still turns
    // it, as the delegate takes that key.
    const bool typedIntoClosedField = trigger == AnyKeyPressed && event && event->type() == QEvent::KeyPress
        && index.isValid() && !indexWidget(index) && (index.flags() & Qt::ItemIsEditable);
    QEvent opening(QEvent::None);
    const bool handled = QTableView::edit(index, trigger, typedIntoClosedField ? &opening : event);
    QWidget *editor = index.isValid() ? indexWidget(index) : nullptr;
    if (editor && editor != m_openedEditor) {
        m_openedEditor = editor;
        m_openedIndex = index;
        placeCaretAtEnd(editor);
        Q_EMIT editorOpened(index);
        if (typedIntoClosedField)
            QCoreApplication::sendEvent(editor, event);
        else if (editor == indexWidget(index))
            tellCaret(editor);
    }
    return handled;
}

void VHDetailTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor && editor == m_openedEditor && m_openedIndex.isValid()) {
        const QModelIndex index = m_openedIndex;
        m_openedIndex = QPersistentModelIndex();
        Q_EMIT editorClosed(index);
    }
    QTableView::closeEditor(editor, hint);
}

void VHDetailTableView::startRowDrag(const QModelIndex &index)
{
    QMimeData *mime = model()->mimeData({ index });
    if (!mime)
        return;
    // Whatever field is open hands its text to the row first.
    commitOpenEditor();
    // The row as it looks, faded over a light rounded plate.
    QRect row = visualRect(model()->index(index.row(), 0));
    row = row.united(visualRect(model()->index(index.row(), model()->columnCount() - 1)));
    const QPixmap snapshot = viewport()->grab(row);
    QPixmap image(snapshot.size());
    image.setDevicePixelRatio(snapshot.devicePixelRatio());
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 204));
        painter.drawRoundedRect(QRectF(1.5, 1.5, row.width() - 2.0, row.height() - 2.0), 5.0, 5.0);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, snapshot);
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(image);
    drag->setHotSpot(m_pressPos - row.topLeft());
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}
