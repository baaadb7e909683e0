#include "ui/TForm1.h"

void TForm1::N2Click() {}
void TForm1::N7Click() {}
void TForm1::N4Click() {}
void TForm1::N3Click() {}
