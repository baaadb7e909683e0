// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/WindowStart.h"

#include <type_traits>

#include <QLineEdit>

namespace keyer_test {

namespace {

// Captures the state of a fresh window, puts it back into a used one, and writes state out as text
// so that two windows can be compared line by line. The WindowStart constructor reads the widgets
// and the keyer's values, and Restore writes them back by position. The Describe functions flatten
// the same state into lines of a name and a value. Their structured bindings list every field of a
// struct, so adding a field stops the build until it is listed here too.
template <typename T> QList<T *> Children(const TForm1 &form) { return form.findChildren<T *>(); }

// Bytes are written in hex, so CR LF reads "0d 0a" and cannot break a line of the description.
QString Shown(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

// Picks the form by type at compile time: numbers, flags and enumerators as integers, the two
// platform structs field by field, and anything else as the raw bytes behind data(). The byte
// count is size times element size, so elements wider than a byte are shown whole.
template <typename T> QString Shown(const T &value) {
    if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_enum_v<T>) {
        return QString::number(static_cast<long long>(value));
    } else if constexpr (std::is_same_v<T, platform::PortSettings>) {
        const auto &[BaudRate, ByteSize, Parity, StopBits] = value;
        return QStringLiteral("%1 %2 %3 %4")
            .arg(BaudRate)
            .arg(ByteSize)
            .arg(int(Parity))
            .arg(int(StopBits));
    } else if constexpr (std::is_same_v<T, platform::LineSet>) {
        // A missing push-to-talk line prints as -1, so the set {true, true, {}} begins "dtr 1 rts
        // 1 ptt -1".
        const auto &[dtr, rts, ptt] = value;
        const auto &[line, leadMs, tailMs] = ptt;
        return QStringLiteral("dtr %1 rts %2 ptt %3 %4 %5")
            .arg(dtr)
            .arg(rts)
            .arg(line ? int(*line) : -1)
            .arg(leadMs)
            .arg(tailMs);
    } else {
        // The arrays of bytes and characters.
        return Shown(QByteArray(reinterpret_cast<const char *>(value.data()),
                                qsizetype(value.size() * sizeof(value[0]))));
    }
}

// Collects the description. It is called like a function, and each call appends one line: a DotLen
// of 50 adds "DotLen 50" and a line break.
struct Lines {
    std::string text;
    template <typename T> void operator()(const char *name, const T &value) {
        text += (QString::fromLatin1(name) + QLatin1Char(' ') + Shown(value) + QLatin1Char('\n'))
                    .toStdString();
    }
};

// The prefix keeps apart timings that share field names: the current dot is "DotLen", the one a
// reset restores "ResetTiming.DotLen".
void Describe(Lines &line, const char *prefix, const keyer::TimingSettingsT &t) {
    const auto &[ToneFreq, DotLen, DashLen, ElementGap, CodeGap, WordGap, TextGap] = t;
    const std::string p = prefix;
    line((p + "ToneFreq").c_str(), ToneFreq);
    line((p + "DotLen").c_str(), DotLen);
    line((p + "DashLen").c_str(), DashLen);
    line((p + "ElementGap").c_str(), ElementGap);
    line((p + "CodeGap").c_str(), CodeGap);
    line((p + "WordGap").c_str(), WordGap);
    line((p + "TextGap").c_str(), TextGap);
}

void Describe(Lines &line, const char *prefix, const keyer::FineLengths &f) {
    const auto &[DotLen, DashLen, ElementGap, CodeGap, WordGap] = f;
    const std::string p = prefix;
    line((p + "DotLen").c_str(), DotLen);
    line((p + "DashLen").c_str(), DashLen);
    line((p + "ElementGap").c_str(), ElementGap);
    line((p + "CodeGap").c_str(), CodeGap);
    line((p + "WordGap").c_str(), WordGap);
}

} // namespace

// The lists keep the order in which findChildren returns the widgets, and that order is all that
// ties an entry to its widget.
WindowStart::WindowStart(const TForm1 &fresh) : values_(fresh.Core().Values()) {
    for (const TPanel *p : Children<TPanel>(fresh))
        panels_.push_back({p->Caption(), p->Color()});
    for (const QLineEdit *e : Children<QLineEdit>(fresh))
        edits_.push_back(e->text());
    for (const TMemo *m : Children<TMemo>(fresh))
        memos_.push_back(m->Text());
}

// The form must hold the same widgets in the same order as the fresh one, since entries are
// matched by index and not by name.
void WindowStart::Restore(TForm1 &form) const {
    const auto panels = Children<TPanel>(form);
    for (qsizetype i = 0; i < panels.size(); ++i) {
        panels[i]->SetCaption(panels_[std::size_t(i)].caption);
        panels[i]->SetColor(panels_[std::size_t(i)].colour);
    }
    const auto edits = Children<QLineEdit>(form);
    for (qsizetype i = 0; i < edits.size(); ++i)
        edits[i]->setText(edits_[std::size_t(i)]);
    const auto memos = Children<TMemo>(form);
    for (qsizetype i = 0; i < memos.size(); ++i)
        memos[i]->SetText(memos_[std::size_t(i)]);
    // The keyer's values go in last, so they replace whatever the widget setters above may have
    // changed in them.
    form.Core().Restore(values_);
}

std::string Describe(const keyer::KeyerValues &values) {
    // Bindings follow the order of declaration, not the names. Swapping two fields of the same
    // type in a struct would still compile here but print each under the other's name.
    const auto &[code, port, lines, timing, telegram, sends] = values;
    const auto &[CurChar, CurCode, ClassFlags, PatternBuf, IsDot, IsDash] = code;
    const auto &[PortHandle, PortOpen, PortDcb, LineFaultShown] = port;
    const auto &[ElementLines, LineRoles, LinesShownByDevice] = lines;
    const auto &[TimingSettings, Fine, ResetTiming, ResetFine] = timing;
    const auto &[TextSnapshot, TextPos, TextLen, Remaining, SentInText, SentInRepeat, RepeatCount,
                 StopFlag] = telegram;
    const auto &[SendRunning, RunStops, EndRequested] = sends;
    Lines line;
    line("CurChar", CurChar);
    line("CurCode", CurCode);
    line("ClassFlags", ClassFlags);
    Describe(line, "", TimingSettings);
    Describe(line, "Fine.", Fine);
    line("PatternBuf", PatternBuf);
    line("IsDot", IsDot);
    line("IsDash", IsDash);
    line("ElementLines", ElementLines);
    line("LineRoles", LineRoles);
    line("LinesShownByDevice", LinesShownByDevice);
    line("PortHandle", PortHandle);
    line("PortOpen", PortOpen);
    line("PortDcb", PortDcb);
    line("LineFaultShown", LineFaultShown);
    Describe(line, "ResetTiming.", ResetTiming);
    Describe(line, "ResetFine.", ResetFine);
    line("TextSnapshot", TextSnapshot);
    line("TextPos", TextPos);
    line("TextLen", TextLen);
    line("Remaining", Remaining);
    line("SentInText", SentInText);
    line("SentInRepeat", SentInRepeat);
    line("RepeatCount", RepeatCount);
    line("StopFlag", StopFlag);
    line("SendRunning", SendRunning);
    line("RunStops", RunStops);
    line("EndRequested", EndRequested);
    return line.text;
}

std::string Describe(const TForm1 &form) {
    std::string s;
    const auto line = [&s](const QString &name, const QString &value) {
        s += (name + QLatin1Char(' ') + value + QLatin1Char('\n')).toStdString();
    };
    // Panels are described by caption and colour, the colour in the "#rrggbb" form that
    // QColor::name gives.
    for (const TPanel *p : Children<TPanel>(form))
        line(p->objectName(), p->Caption() + QLatin1Char(' ') + p->Color().name());
    for (const QLineEdit *e : Children<QLineEdit>(form))
        line(e->objectName(), e->text());
    // Memo text can hold line breaks, so it goes through the hex form and stays on one line.
    for (const TMemo *m : Children<TMemo>(form))
        line(m->objectName(), Shown(m->Text()));
    return s + Describe(form.Core().Values());
}

} // namespace keyer_test
