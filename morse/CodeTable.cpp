/*
 * Defines a 256-entry table of zeros and two empty lookup steps.
 */
#include "ui/TForm1.h"

const std::array<std::uint8_t, 256> TForm1::CodeTable = {};

void TForm1::LookupCode() {}
void TForm1::DecodeLengthClass() {}
