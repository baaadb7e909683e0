#include "ui/TForm1.h"

void TForm1::ResetTelegram() {}
void TForm1::CountSentChar() {}
void TForm1::IncRepeatCount() {}
void TForm1::ShowBusy() {}
void TForm1::ShowIdle() {}
void TForm1::EchoCurChar() {}
void TForm1::ShowCurChar() {}
