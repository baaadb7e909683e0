#include "ui/TMemo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/Cp1251.h"

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { dirty_ = true; });
}

QByteArray TMemo::Text() const {
    if (dirty_) {
        const QString plain = toPlainText();
        QByteArray out;
        out.reserve(plain.size() + plain.count(QLatin1Char('\n')));
        for (QChar c : plain) {
            if (c == QLatin1Char('\n')) {
                out.append("\r\n", 2);
            } else {
                out.append(static_cast<char>(cp1251::FromUnicode(c)));
            }
        }
        cache_ = out;
        dirty_ = false;
    }
    return cache_;
}

void TMemo::SetText(const QByteArray &bytes) {
    QString s;
    s.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r') {
            s.append(QLatin1Char('\n'));
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else if (b == '\n') {
            s.append(QLatin1Char('\n'));
        } else {
            s.append(cp1251::ToUnicode(b));
        }
    }
    setPlainText(s);
}

void TMemo::LinesClear() { clear(); }

void TMemo::AppendByte(unsigned char b) {
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    c.insertText((b == '\r' || b == '\n') ? QString(QLatin1Char('\n'))
                                          : QString(cp1251::ToUnicode(b)));
}

int TMemo::DocPos(int byteOffset) const {
    // Each CR LF pair is one character of the document.
    const QByteArray t = Text();
    int pos = 0;
    for (int i = 0; i < byteOffset && i < t.size(); ++i) {
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
            ++i;
            if (i >= byteOffset) break; // inside the pair: the break itself
        }
        ++pos;
    }
    return pos;
}

int TMemo::ByteOffset(int docPos) const {
    const QString plain = toPlainText();
    int off = 0;
    for (int i = 0; i < docPos && i < plain.size(); ++i) off += plain[i] == QLatin1Char('\n') ? 2 : 1;
    return off;
}

void TMemo::SetSel(int start, int length) {
    const int from = DocPos(start);
    const int to = std::max(from, DocPos(start + length));
    QTextCursor c(document());
    c.setPosition(from);
    c.setPosition(std::max(to, from + (length > 0 ? 1 : 0)), QTextCursor::KeepAnchor);
    setTextCursor(c);
    ensureCursorVisible();
}

int TMemo::SelStart() const { return ByteOffset(textCursor().selectionStart()); }

int TMemo::SelLength() const {
    return ByteOffset(textCursor().selectionEnd()) - ByteOffset(textCursor().selectionStart());
}

bool TMemo::Modified() const { return document()->isModified(); }

void TMemo::SetModified(bool on) { document()->setModified(on); }
