#include "ui/TForm1.h"

void TForm1::Button5Click() {}
