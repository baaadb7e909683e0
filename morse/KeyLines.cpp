#include "ui/TForm1.h"

void TForm1::LineDtrOn() {}
void TForm1::LineDtrOff() {}
void TForm1::LineRtsOn() {}
void TForm1::LineRtsOff() {}
void TForm1::KeyLine(std::uint32_t, bool, TPanel *, TPanel *) {}
