// SPDX-License-Identifier: GPL-3.0-or-later
// A multi-line text control whose text, as the rest of the program sees it,
// is a Windows-1251 byte string with CR LF line breaks. Byte positions and
// character positions agree: every character is one byte, every line break
// two (CR, LF). A character the code page cannot hold becomes '?' as it is
// typed or pasted, as in an ANSI text control.
#pragma once

#include <vector>

#include <QByteArray>
#include <QColor>
#include <QPlainTextEdit>
#include <QTextCursor>

class TMemo : public QPlainTextEdit {
    Q_OBJECT
  public:
    // The most bytes the operator can type or paste in, so that a 16-bit
    // length always holds the length of the text.
    static constexpr int Capacity = 65535;

    explicit TMemo(QWidget *parent = nullptr);

    // `bytes` as the memo holds them: everything before the first zero
    // byte, with each CR LF pair, lone CR and lone LF a CR LF pair.
    static QByteArray Normalised(const QByteArray &bytes);

    // The whole text as bytes, line breaks as CR LF.
    QByteArray Text() const;
    // Replaces the whole text with Normalised(bytes); the result counts as
    // not modified.
    void SetText(const QByteArray &bytes);
    // Removes every line (the text becomes empty).
    void LinesClear();
    // The echo of the keying: a memo appended to is an echo, and these
    // change it as the keying is heard (platform/OnAir.h), its clear too.
    // Appends one byte at the end; a CR or an LF ends the line.
    void AppendByte(unsigned char b);
    // Removes the oldest text so that at most `bytes` bytes remain (a line
    // break goes whole).
    void DropFrontBeyond(int bytes);
    // Selects `length` bytes from byte offset `start` and scrolls it into
    // view; either byte of a line break selects the break.
    void SetSel(int start, int length);
    int SelStart() const;
    int SelLength() const;
    // Marks `length` bytes from byte offset `start` as the character being
    // sent, and scrolls the mark into view. The mark is a highlight of its
    // own: the operator's caret and selection stay where they are, so what
    // is typed meanwhile goes where the operator put it. It follows edits
    // of the text and shows, as a selection does, only with the focus.
    void MarkSent(int start, int length);
    int MarkStart() const;
    int MarkLength() const;

    bool Modified() const;
    void SetModified(bool on);

  signals:
    // Typed or pasted text was refused, wholly or in part, for want of room.
    void CapacityExceeded();
    // A paste (or a drop) was cut: of `offeredBytes` only the first
    // `keptBytes` went in.
    void PasteCut(qint64 keptBytes, qint64 offeredBytes);

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

  private:
    // The text as bytes and where its line breaks are, built once per change.
    struct ByteView {
        QByteArray bytes;
        std::vector<int> crOffsets;  // byte offset of each break's CR
        std::vector<int> breakChars; // document position of each break
        std::vector<int> wrapBytes;  // byte offset of each display wrap
        std::vector<int> wrapChars;  // document position of each display wrap
        int chars = 0;               // document length in characters
    };
    // A block that continues the line of the block before it: appended
    // text is cut into such blocks, since the toolkit lays out a whole
    // block again at every change and an echo line can grow without end.
    static constexpr int ContinuesLine = 0x57524150;
    void StartDisplayLine();
    void ShowNewest();
    const ByteView &View() const;
    int DocPos(int byteOffset) const;
    int ByteOffset(int docPos) const;
    // What of `incoming` enters at the cursor: line breaks as '\n', every
    // other character the code page lacks as '?', cut to the room left.
    // `offeredBytes` receives what all of `incoming` would take.
    QString Admit(const QString &incoming, qint64 *offeredBytes = nullptr);
    // The selection shows only while the memo has the keyboard focus, as
    // in the text controls operators know: unfocused, it is painted in the
    // memo's own colours.
    void ShowSelection(bool on);
    // The document range of `length` bytes from byte offset `start`.
    QTextCursor Range(int start, int length) const;
    void ShowMark();
    void ShowMarkAt(const QTextCursor &mark);
    void AppendNow(unsigned char b);
    void DropFrontNow(int bytes);

    bool echo_ = false;

    bool focused_ = false;
    QTextCursor mark_;
    QColor highlight_;
    QColor highlightedText_;

    mutable ByteView view_;
    mutable bool stale_ = true;
};
