// SPDX-License-Identifier: GPL-3.0-or-later
// A window on the virtual platform. Colour changes of every panel go into
// the platform's timeline as they happen, so tests see them in order with
// tones, lines, pumps and boxes.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "platform/testing/VirtualPlatform.h"
#include "tests/support/FormAccess.h"
#include "ui/TForm1.h"

namespace keyer_test {

using platform::testing::Ev;
using platform::testing::Event;
using platform::testing::Recorded;
using platform::testing::VirtualPlatform;

class FormFixture : public ::testing::Test {
  protected:
    FormFixture();
    ~FormFixture() override;

    // Events of the given kinds, in order (all kinds when empty).
    std::vector<Event> Events(std::initializer_list<Ev> kinds = {}) const;
    // The handles the port's calls went to (all but the open).
    std::set<platform::PortHandleT> HandlesCalled() const;
    // COM1 held on the virtual platform in the state `portOpen`, as if the
    // window had opened it; a handle held before is closed first, and the
    // timeline starts afresh.
    void HoldCom1(keyer::PortState portOpen);
    // The timeline as text, one event per line, for failure messages.
    std::string Dump() const;
    // Sets Memo1's text from bytes (CR LF line breaks).
    void SetText(const QByteArray &bytes);
    // From now on every pump notes "<panel> <caption>" for each of `panels`
    // whose caption changed since the previous pump (this takes vp.onPump).
    void WatchCaptions(std::initializer_list<TPanel *> panels);

    VirtualPlatform vp;
    std::unique_ptr<TForm1> form;
};

} // namespace keyer_test
