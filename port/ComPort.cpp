#include "ui/TForm1.h"

void TForm1::OpenPort() {}
void TForm1::ReportPortState() {}
void TForm1::Button23Click() {}
void TForm1::Button28Click() {}
void TForm1::Button24Click() {}
void TForm1::Button25Click() {}
void TForm1::Button26Click() {}
void TForm1::Button27Click() {}
