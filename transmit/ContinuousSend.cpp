#include "ui/TForm1.h"

void TForm1::SendNextChar() {}
void TForm1::Button8Click() {}
void TForm1::Button9Click() {}
void TForm1::Button2Click() {}
