// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FormFixture.h"

#include "tests/support/CoreFixture.h"
#include "tests/support/Timeline.h"

#include <algorithm>

#include <QEvent>
#include <QHash>
#include <QObject>

namespace keyer_test {

namespace {

// Runs a window on the virtual platform and puts its panels' colour changes into the same timeline
// as tones and pumps. ColourRecorder is an event filter: the constructor installs it on the
// panels, primes it with their starting colours and then clears the timeline. The fixture's other
// methods read that timeline or set up the port, the text and the caption watch.
class ColourRecorder : public QObject {
  public:
    explicit ColourRecorder(VirtualPlatform &vp, QObject *parent) : QObject(parent), vp_(vp) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::PaletteChange) {
            if (auto *p = qobject_cast<TPanel *>(watched)) {
                const QString colour = p->Color().name();
                // A palette change need not bring a new colour, so a colour equal to the last one
                // recorded is dropped.
                if (last_.value(p) != colour) {
                    last_[p] = colour;
                    vp_.record({0, Ev::Colour, 0, 0, p->objectName(), colour, false});
                }
            }
        }
        // False lets the panel go on to handle the event itself.
        return false;
    }

  private:
    VirtualPlatform &vp_;
    QHash<QObject *, QString> last_;
};

} // namespace

FormFixture::FormFixture() : form(std::make_unique<TForm1>(vp.platform())) {
    // The window is the recorder's parent and deletes it.
    auto *recorder = new ColourRecorder(vp, form.get());
    for (TPanel *p : form->findChildren<TPanel *>()) {
        p->installEventFilter(recorder);
    }
    // Seed the recorder with the design colours so that only changes count.
    for (TPanel *p : form->findChildren<TPanel *>()) {
        QEvent e(QEvent::PaletteChange);
        recorder->eventFilter(p, &e);
    }
    vp.clearTimeline();
}

FormFixture::~FormFixture() = default;

std::vector<Event> FormFixture::Events(std::initializer_list<Ev> kinds) const {
    return Select(vp.timeline(), kinds);
}

std::set<platform::PortHandleT> FormFixture::HandlesCalled() const {
    std::set<platform::PortHandleT> handles;
    for (const Event &e : Events({Ev::GetState, Ev::SetState, Ev::Purge, Ev::Line, Ev::Close}))
        handles.insert(e.a);
    return handles;
}

void FormFixture::HoldCom1(keyer::PortState portOpen) {
    keyer_test::HoldCom1(vp, form->Core(), portOpen);
}

std::string FormFixture::Dump() const {
    std::string s;
    for (const Event &e : vp.timeline())
        s += platform::testing::ToString(e) + '\n';
    return s;
}

void FormFixture::SetText(const QByteArray &bytes) { Controls(*form).Memo1->SetText(bytes); }

void FormFixture::WatchCaptions(std::initializer_list<TPanel *> panels) {
    // The closure keeps the last captions between pumps. They start empty, so a panel that already
    // has text is noted at the first pump, and an empty one is not.
    vp.onPump = [this, watched = std::vector<TPanel *>(panels),
                 last = std::vector<QString>(panels.size())]() mutable {
        for (std::size_t i = 0; i < watched.size(); ++i) {
            const QString now = watched[i]->Caption();
            if (now == last[i]) continue;
            last[i] = now;
            vp.note(watched[i]->objectName() + QLatin1Char(' ') + now);
        }
    };
}

} // namespace keyer_test
