#include "ui/TForm1.h"

void TForm1::SendChar() {}
void TForm1::SendCode1() {}
void TForm1::SendCode2() {}
void TForm1::SendCode3() {}
void TForm1::SendCode4() {}
void TForm1::SendCode5() {}
void TForm1::SendCode6() {}
void TForm1::WordPause() {}
void TForm1::ClearPattern() {}
void TForm1::SetElement1() {}
void TForm1::SetElement2() {}
void TForm1::SetElement3() {}
void TForm1::SetElement4() {}
void TForm1::SetElement5() {}
void TForm1::SetElement6() {}
void TForm1::KeyElement() {}
void TForm1::SendCode(int) {}
void TForm1::SetElement(std::uint8_t, int) {}
void TForm1::KeyTone(std::uint16_t) {}
