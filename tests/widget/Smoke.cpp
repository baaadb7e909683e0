/*
 * Checks what both memos hold on a form nothing has touched yet.
 */
#include "tests/support/FormFixture.h"

namespace keyer_test {
namespace {
using WindowStart = FormFixture;
TEST_F(WindowStart, MemosHoldTheirDesignLines) {
    // Text() includes the line's closing CR LF.
    EXPECT_EQ(Controls(*form).Memo1->Text(), QByteArray("Memo1\r\n"));
    EXPECT_EQ(Controls(*form).Memo2->Text(), QByteArray("Memo2\r\n"));
}
} // namespace
} // namespace keyer_test
