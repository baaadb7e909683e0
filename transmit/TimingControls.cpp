#include "ui/TForm1.h"

void TForm1::FormCreate() {}
void TForm1::Button29Click() {}
void TForm1::Button30Click() {}
void TForm1::Button4Click() {}
void TForm1::Button10Click() {}
void TForm1::Button7Click() {}
void TForm1::Button11Click() {}
void TForm1::Button12Click() {}
void TForm1::Button13Click() {}
void TForm1::Button6Click() {}
