// SPDX-License-Identifier: GPL-3.0-or-later
// A keyer without a window on the virtual platform, for the tests of its
// own behaviour. Its view notes everything it is shown into the platform's
// timeline as it is shown, in order with tones, lines and pumps
// ("pattern  . _ ", "remaining 3", "busy", "show DTR on", ...), and hands
// the sends the text a test gives it.
#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include "core/Keyer.h"
#include "core/View.h"
#include "platform/testing/VirtualPlatform.h"
#include "tests/support/Timeline.h"

namespace keyer_test {

class NotingView final : public keyer::View {
  public:
    explicit NotingView(platform::testing::VirtualPlatform &vp) : vp_(vp) {}

    // What the sends find to key.
    QByteArray text;
    // The pattern shown last, as the panel would show it.
    QString pattern;

    QByteArray Text() const override { return text; }
    void MarkSent(int start, int length) override;
    void ShowPattern(const QString &shown) override;
    void ShowCharacter(std::uint8_t c) override;
    void Echo(std::uint8_t c) override;
    void ClearEcho() override;
    void ShowCount(keyer::Count which, std::uint16_t value) override;
    void ShowBusy(bool busy) override;
    void ShowTiming(keyer::Timing which, std::uint16_t value) override;
    void ShowLine(keyer::Line line, bool raised) override;
    void ShowPortClosed() override;
    void ShowPortStatus(const QString &shown) override;
    void Tell(const QString &shown, const QString &caption, platform::BoxIcon icon) override;

  private:
    void Note(const std::string &what);
    platform::testing::VirtualPlatform &vp_;
};

// COM1 held on `vp` in the state `portOpen`, as if `keyer` had opened it;
// a handle held before is closed first, and the timeline starts afresh.
void HoldCom1(platform::testing::VirtualPlatform &vp, keyer::Keyer &keyer,
              keyer::PortState portOpen);

class CoreFixture : public ::testing::Test {
  protected:
    CoreFixture() : keyer(vp.platform().keying(), &view) {}

    void HoldCom1(keyer::PortState portOpen);
    // The timeline's steps of the given kinds (all kinds when empty).
    StepList StepsOf(std::initializer_list<platform::testing::Ev> kinds = {}) const;
    // The notes of the view, in order.
    StepList Shown() const { return StepsOf({platform::testing::Ev::Note}); }

    platform::testing::VirtualPlatform vp;
    NotingView view{vp};
    keyer::Keyer keyer;
};

// One keyed element as the keyer alone steps it: with COM1 open, the DTR
// then the RTS indicator shown raised (each pumped), the tone with DTR and
// RTS raised around it, the indicators shown dropped (each pumped); without
// it the tone alone. Then the element gap, pumped.
StepList CoreElement(int hz, int length, int gap, bool portOpen);

} // namespace keyer_test
