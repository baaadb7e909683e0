// A multi-line text control whose text, as the rest of the program sees it,
// is a Windows-1251 byte string with CR LF line breaks. Byte positions and
// character positions agree: every character is one byte, every line break
// two (CR, LF).
#pragma once

#include <QByteArray>
#include <QPlainTextEdit>

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    // The whole text as bytes, line breaks as CR LF.
    QByteArray Text() const;
    // Replaces the whole text; every lone CR or LF becomes a line break.
    void SetText(const QByteArray &bytes);
    // Removes every line (the text becomes empty).
    void LinesClear();
    // Appends one byte at the end; a CR or an LF ends the line.
    void AppendByte(unsigned char b);
    // Selects `length` bytes from byte offset `start` and scrolls it into view.
    void SetSel(int start, int length);
    int SelStart() const;
    int SelLength() const;

    bool Modified() const;
    void SetModified(bool on);

private:
    int DocPos(int byteOffset) const;
    int ByteOffset(int docPos) const;

    mutable QByteArray cache_;
    mutable bool dirty_ = true;
};
