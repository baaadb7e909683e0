#include "tests/support/WindowStart.h"
#include "tests/support/FormAccess.h"

#include <QLineEdit>

namespace keyer_test {

namespace {

template <typename T> QList<T *> Children(const TForm1 &form) { return form.findChildren<T *>(); }

} // namespace

WindowStart::WindowStart(const TForm1 &fresh)
    : memo1_(Controls(fresh).Memo1->Text()), memo2_(Controls(fresh).Memo2->Text()),
      timing_(fresh.Core().TimingSettings), telegram_(fresh.Core().TelegramState),
      curChar_(fresh.Core().CurChar), curCode_(fresh.Core().CurCode),
      classFlags_(fresh.Core().ClassFlags), patternBuf_(fresh.Core().PatternBuf),
      isDot_(fresh.Core().IsDot), isDash_(fresh.Core().IsDash) {
    for (const TPanel *p : Children<TPanel>(fresh))
        panels_.push_back({p->Caption(), p->Color()});
    for (const QLineEdit *e : Children<QLineEdit>(fresh))
        edits_.push_back(e->text());
}

void WindowStart::Restore(TForm1 &form) const {
    const auto panels = Children<TPanel>(form);
    for (qsizetype i = 0; i < panels.size(); ++i) {
        panels[i]->SetCaption(panels_[std::size_t(i)].caption);
        panels[i]->SetColor(panels_[std::size_t(i)].colour);
    }
    const auto edits = Children<QLineEdit>(form);
    for (qsizetype i = 0; i < edits.size(); ++i)
        edits[i]->setText(edits_[std::size_t(i)]);
    Controls(form).Memo1->SetText(memo1_);
    Controls(form).Memo2->SetText(memo2_);
    form.Core().TimingSettings = timing_;
    form.Core().TelegramState = telegram_;
    form.Core().CurChar = curChar_;
    form.Core().CurCode = curCode_;
    form.Core().ClassFlags = classFlags_;
    form.Core().PatternBuf = patternBuf_;
    form.Core().IsDot = isDot_;
    form.Core().IsDash = isDash_;
}

std::string Describe(const TForm1 &form) {
    std::string s;
    const auto line = [&s](const QString &name, const QString &value) {
        s += (name + QLatin1Char(' ') + value + QLatin1Char('\n')).toStdString();
    };
    for (const TPanel *p : Children<TPanel>(form))
        line(p->objectName(), p->Caption() + QLatin1Char(' ') + p->Color().name());
    for (const QLineEdit *e : Children<QLineEdit>(form))
        line(e->objectName(), e->text());
    line("Memo1", QString::fromLatin1(Controls(form).Memo1->Text().toHex(' ')));
    line("Memo2", QString::fromLatin1(Controls(form).Memo2->Text().toHex(' ')));
    const auto &t = form.Core().TimingSettings;
    const auto &g = form.Core().TelegramState;
    for (auto [name, value] : std::initializer_list<std::pair<const char *, int>>{
             {"ToneFreq", t.ToneFreq},
             {"DotLen", t.DotLen},
             {"DashLen", t.DashLen},
             {"ElementGap", t.ElementGap},
             {"CodeGap", t.CodeGap},
             {"WordGap", t.WordGap},
             {"TextGap", t.TextGap},
             {"TextPos", g.TextPos},
             {"TextLen", g.TextLen},
             {"Remaining", g.Remaining},
             {"SentInText", g.SentInText},
             {"SentInRepeat", g.SentInRepeat},
             {"RepeatCount", g.RepeatCount},
             {"StopFlag", g.StopFlag},
             {"CurChar", form.Core().CurChar},
             {"CurCode", form.Core().CurCode},
             {"IsDot", form.Core().IsDot},
             {"IsDash", form.Core().IsDash},
         })
        line(name, QString::number(value));
    line("TextSnapshot", QString::fromLatin1(g.TextSnapshot.toHex(' ')));
    line("ClassFlags", QString::fromLatin1(
                           QByteArray(reinterpret_cast<const char *>(form.Core().ClassFlags.data()),
                                      qsizetype(form.Core().ClassFlags.size()))
                               .toHex(' ')));
    line("PatternBuf", QString::fromLatin1(form.Core().PatternBuf.data(),
                                           qsizetype(form.Core().PatternBuf.size())));
    return s;
}

} // namespace keyer_test
