// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TMemo.h"

#include <algorithm>

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/OnAir.h"
#include "text/Cp1251.h"

namespace {

// How a line break can stand in the document or in text coming in.
bool IsLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator;
}

// Runs a change of the program's own that the operator cannot undo, so
// that an echo appended to for days keeps no history.
template <class Edit> void WithoutUndo(QTextDocument *doc, Edit &&edit) {
    doc->setUndoRedoEnabled(false);
    edit();
    doc->setUndoRedoEnabled(true);
}

// Normalised bytes as plain text: each CR LF one '\n'.
QString DocumentText(const QByteArray &bytes) {
    QString s;
    s.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r') {
            s.append(QLatin1Char('\n'));
            ++i; // its LF
        } else {
            s.append(cp1251::ToUnicode(b));
        }
    }
    return s;
}

} // namespace

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // The first signal of an edit already makes the byte view stale, so
    // nothing reacting to the edit can read the text as it was.
    connect(document(), &QTextDocument::contentsChange, this, [this] { stale_ = true; });
    connect(document(), &QTextDocument::contentsChanged, this, [this] { stale_ = true; });
    highlight_ = palette().color(QPalette::Active, QPalette::Highlight);
    highlightedText_ = palette().color(QPalette::Active, QPalette::HighlightedText);
    ShowSelection(false);
}

void TMemo::ShowSelection(bool on) {
    focused_ = on;
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, on ? highlight_ : p.color(group, QPalette::Base));
        p.setColor(group, QPalette::HighlightedText,
                   on ? highlightedText_ : p.color(group, QPalette::Text));
    }
    if (p != palette()) setPalette(p);
    ShowMark();
}

void TMemo::ShowMark() {
    QList<QTextEdit::ExtraSelection> marks;
    if (focused_ && !mark_.isNull() && mark_.hasSelection()) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = mark_;
        mark.format.setBackground(highlight_);
        mark.format.setForeground(highlightedText_);
        marks << mark;
    }
    setExtraSelections(marks);
}

void TMemo::focusInEvent(QFocusEvent *e) {
    ShowSelection(true);
    QPlainTextEdit::focusInEvent(e);
}

void TMemo::focusOutEvent(QFocusEvent *e) {
    QPlainTextEdit::focusOutEvent(e);
    ShowSelection(false);
}

void TMemo::changeEvent(QEvent *e) {
    QPlainTextEdit::changeEvent(e);
    // New colours from the design: keep the hidden selection in them.
    if (e->type() == QEvent::PaletteChange) ShowSelection(focused_);
}

QByteArray TMemo::Normalised(const QByteArray &bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
        const char b = bytes[i];
        if (b == '\r' || b == '\n') {
            out.append("\r\n", 2);
            if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            out.append(b);
        }
    }
    return out;
}

const TMemo::ByteView &TMemo::View() const {
    if (stale_) {
        ByteView v;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            if (block != document()->begin()) {
                if (block.userState() == ContinuesLine) {
                    v.wrapBytes.push_back(int(v.bytes.size()));
                    v.wrapChars.push_back(v.chars);
                } else {
                    v.crOffsets.push_back(int(v.bytes.size()));
                    v.breakChars.push_back(v.chars);
                    v.bytes.append("\r\n", 2);
                }
                ++v.chars;
            }
            // The block's own characters keep what the plain text would
            // change (a no-break space would come out as a space).
            const QString raw = block.text();
            for (QChar c : raw) {
                if (IsLineBreak(c)) {
                    v.crOffsets.push_back(int(v.bytes.size()));
                    v.breakChars.push_back(v.chars);
                    v.bytes.append("\r\n", 2);
                } else {
                    v.bytes.append(static_cast<char>(cp1251::FromUnicode(c)));
                }
                ++v.chars;
            }
        }
        view_ = std::move(v);
        stale_ = false;
    }
    return view_;
}

QByteArray TMemo::Text() const { return View().bytes; }

void TMemo::SetText(const QByteArray &bytes) { setPlainText(DocumentText(Normalised(bytes))); }

void TMemo::LinesClear() {
    // An echo's clear keeps its place among the appends still to be shown;
    // the text the operator edits is cleared at once, as it is read at once.
    if (echo_)
        platform::ShowOnAir(*this, "clear", [this] { clear(); });
    else
        clear();
}

namespace {
// Appended text starts a new display line after a blank once its line is
// this long, and anywhere once it is twice as long.
constexpr int DisplayLine = 64;
} // namespace

void TMemo::AppendByte(unsigned char b) {
    echo_ = true;
    platform::ShowOnAir(*this, "append", [this, b] { AppendNow(b); });
}

void TMemo::DropFrontBeyond(int bytes) {
    platform::ShowOnAir(*this, "drop", [this, bytes] { DropFrontNow(bytes); });
}

void TMemo::AppendNow(unsigned char b) {
    const bool lineBreak = b == '\r' || b == '\n';
    // An echo appended to while it holds a full text would rebuild its byte
    // view at every character; a view that was up to date is extended.
    const bool extend = !stale_;
    const QTextBlock last = document()->lastBlock();
    const int lineLength = last.length() - 1;
    if (!lineBreak && (lineLength >= 2 * DisplayLine ||
                       (lineLength >= DisplayLine && last.text().back() == QLatin1Char(' ')))) {
        StartDisplayLine();
    }
    WithoutUndo(document(), [&] {
        QTextCursor c(document());
        c.movePosition(QTextCursor::End);
        c.insertText(lineBreak ? QString(QLatin1Char('\n')) : QString(cp1251::ToUnicode(b)));
    });
    ShowNewest();
    if (!extend) return;
    if (lineBreak) {
        view_.crOffsets.push_back(int(view_.bytes.size()));
        view_.breakChars.push_back(view_.chars);
        view_.bytes.append("\r\n", 2);
    } else {
        view_.bytes.append(static_cast<char>(b));
    }
    ++view_.chars;
    stale_ = false;
}

void TMemo::ShowNewest() {
    // The echo's newest characters stay in view as it grows, wherever the
    // operator left its caret.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TMemo::StartDisplayLine() {
    const bool extend = !stale_;
    WithoutUndo(document(), [&] {
        QTextCursor c(document());
        c.movePosition(QTextCursor::End);
        c.insertBlock();
        c.block().setUserState(ContinuesLine);
    });
    if (!extend) return;
    view_.wrapBytes.push_back(int(view_.bytes.size()));
    view_.wrapChars.push_back(view_.chars);
    ++view_.chars;
    stale_ = false;
}

void TMemo::DropFrontNow(int bytes) {
    const int excess = int(View().bytes.size()) - std::max(bytes, 0);
    if (excess <= 0) return;
    int cut = DocPos(excess);
    if (ByteOffset(cut) < excess) ++cut; // the cut falls between CR and LF
    const int cutBytes = ByteOffset(cut);
    WithoutUndo(document(), [&] {
        QTextCursor c(document());
        c.setPosition(cut, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    });
    // The view loses the same front and stays up to date. Which breaks
    // and wraps go is told by their document positions: a wrap at the cut
    // has the cut's byte offset whether it goes or stays.
    auto dropFront = [cut, cutBytes](std::vector<int> &chars, std::vector<int> &bytes) {
        const auto gone = std::lower_bound(chars.begin(), chars.end(), cut) - chars.begin();
        chars.erase(chars.begin(), chars.begin() + gone);
        bytes.erase(bytes.begin(), bytes.begin() + gone);
        for (int &x : chars)
            x -= cut;
        for (int &x : bytes)
            x -= cutBytes;
    };
    view_.bytes.remove(0, cutBytes);
    dropFront(view_.breakChars, view_.crOffsets);
    dropFront(view_.wrapChars, view_.wrapBytes);
    view_.chars -= cut;
    stale_ = false;
}

// A break's CR lies at its document position plus the breaks before it,
// less the display wraps before it (a wrap is a character of the document
// and no byte), so both mappings are binary searches over the lists. A
// byte offset at a wrap maps to the start of the line after it.
int TMemo::DocPos(int byteOffset) const {
    const ByteView &v = View();
    const int b = std::clamp(byteOffset, 0, int(v.bytes.size()));
    const auto breaksBefore = std::lower_bound(v.crOffsets.begin(), v.crOffsets.end(), b);
    const auto wrapsUpTo = std::upper_bound(v.wrapBytes.begin(), v.wrapBytes.end(), b);
    return b - int(breaksBefore - v.crOffsets.begin()) + int(wrapsUpTo - v.wrapBytes.begin());
}

int TMemo::ByteOffset(int docPos) const {
    const ByteView &v = View();
    const int p = std::clamp(docPos, 0, v.chars);
    const auto breaksBefore = std::lower_bound(v.breakChars.begin(), v.breakChars.end(), p);
    const auto wrapsBefore = std::lower_bound(v.wrapChars.begin(), v.wrapChars.end(), p);
    return p + int(breaksBefore - v.breakChars.begin()) - int(wrapsBefore - v.wrapChars.begin());
}

QTextCursor TMemo::Range(int start, int length) const {
    const int from = DocPos(start);
    int to = std::max(from, DocPos(start + length));
    if (length > 0 && to == from) to = std::min(from + 1, View().chars);
    QTextCursor c(document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    return c;
}

void TMemo::SetSel(int start, int length) {
    setTextCursor(Range(start, length));
    ensureCursorVisible();
}

void TMemo::MarkSent(int start, int length) {
    // Taken now, the mark follows what the operator types before it shows.
    platform::ShowOnAir(*this, "mark", [this, mark = Range(start, length)] { ShowMarkAt(mark); });
}

void TMemo::ShowMarkAt(const QTextCursor &mark) {
    mark_ = mark;
    ShowMark();
    const QRect end = cursorRect(mark_);
    if (end.top() >= 0 && end.bottom() <= viewport()->height()) return;
    // Scrolled as the toolkit scrolls to its caret: the caret visits the
    // mark and goes back, and the view stays where the visit put it.
    const QTextCursor own = textCursor();
    setTextCursor(mark_);
    ensureCursorVisible();
    const int scrolled = verticalScrollBar()->value();
    setTextCursor(own);
    verticalScrollBar()->setValue(scrolled);
}

int TMemo::MarkStart() const { return mark_.isNull() ? 0 : ByteOffset(mark_.selectionStart()); }

int TMemo::MarkLength() const {
    return mark_.isNull() ? 0
                          : ByteOffset(mark_.selectionEnd()) - ByteOffset(mark_.selectionStart());
}

int TMemo::SelStart() const { return ByteOffset(textCursor().selectionStart()); }

int TMemo::SelLength() const {
    return ByteOffset(textCursor().selectionEnd()) - ByteOffset(textCursor().selectionStart());
}

bool TMemo::Modified() const { return document()->isModified(); }

void TMemo::SetModified(bool on) { document()->setModified(on); }

QString TMemo::Admit(const QString &incoming, qint64 *offeredBytes) {
    int room = Capacity - int(View().bytes.size()) + SelLength();
    qint64 offered = 0;
    bool cut = false;
    QString out;
    out.reserve(incoming.size());
    for (qsizetype i = 0; i < incoming.size(); ++i) {
        const QChar c = incoming[i];
        const bool lineBreak = IsLineBreak(c);
        if (c == QLatin1Char('\r') && i + 1 < incoming.size() &&
            incoming[i + 1] == QLatin1Char('\n'))
            ++i;
        const int cost = lineBreak ? 2 : 1;
        offered += cost;
        if (cut) continue;
        if (cost > room) {
            emit CapacityExceeded();
            cut = true;
            continue;
        }
        room -= cost;
        out.append(lineBreak                  ? QChar(QLatin1Char('\n'))
                   : cp1251::Representable(c) ? c
                                              : QChar(QLatin1Char('?')));
    }
    if (offeredBytes) *offeredBytes = offered;
    return out;
}

void TMemo::keyPressEvent(QKeyEvent *e) {
    const bool lineBreak = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Shift+Enter would break the line inside one paragraph; in this text
    // every line break is a real one (CR LF), whichever modifiers are held.
    if (lineBreak && (e->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(e->type(), e->key(), e->modifiers() & ~Qt::ShiftModifier, e->text(),
                        e->isAutoRepeat(), ushort(e->count()));
        keyPressEvent(&plain);
        e->setAccepted(plain.isAccepted());
        return;
    }
    const QString typed = lineBreak ? QStringLiteral("\n") : e->text();
    const bool inserts =
        !isReadOnly() && !typed.isEmpty() && (lineBreak || typed.front().isPrint());
    if (!inserts) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    const QString admitted = Admit(typed);
    if (admitted.isEmpty()) {
        e->accept();
        return;
    }
    if (lineBreak || admitted == typed) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    QKeyEvent mapped(e->type(), e->key(), e->modifiers(), admitted, e->isAutoRepeat(),
                     ushort(e->count()));
    QPlainTextEdit::keyPressEvent(&mapped);
    e->setAccepted(mapped.isAccepted());
}

void TMemo::inputMethodEvent(QInputMethodEvent *e) {
    if (isReadOnly() || e->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    QInputMethodEvent mapped(e->preeditString(), e->attributes());
    mapped.setCommitString(Admit(e->commitString()), e->replacementStart(), e->replacementLength());
    QPlainTextEdit::inputMethodEvent(&mapped);
    e->setAccepted(mapped.isAccepted());
}

// What is copied is the text, not its display: the display lines an echo is
// cut into are no line breaks of its own.
QMimeData *TMemo::createMimeDataFromSelection() const {
    const QTextCursor c = textCursor();
    const int from = ByteOffset(c.selectionStart());
    auto *data = new QMimeData;
    data->setText(DocumentText(View().bytes.mid(from, ByteOffset(c.selectionEnd()) - from)));
    return data;
}

void TMemo::insertFromMimeData(const QMimeData *source) {
    if (!source->hasText()) return; // a plain text control takes nothing else
    qint64 offered = 0;
    const QString text = Admit(source->text(), &offered);
    QMimeData admitted;
    admitted.setText(text);
    QPlainTextEdit::insertFromMimeData(&admitted);
    // Told after the insertion, so the memo shows what was kept meanwhile.
    const qint64 kept = text.size() + text.count(QLatin1Char('\n'));
    if (kept < offered) emit PasteCut(kept, offered);
}
