// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry: one QApplication for the widgets, offscreen unless told otherwise.
#include <QApplication>

#include <gtest/gtest.h>

#include "tests/support/PortMapping.h"
#include "ui/VclLook.h"

int main(int argc, char **argv) {
    if (!keyer_test::KeepPortsOffTheConsole()) return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vcl::SubstituteDesignFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
