#include "ui/TForm1.h"

#include "ui/TextFile.h"

namespace {

const QString kNotebook = QStringLiteral("Мой блокнот");
const QString kOpenWarning =
    QStringLiteral("Предупреждение! Текущий текст не сохранен! Для сохранения нажмите \"Нет\" и "
                   "сохраните текущий текст!");
const QString kClearWarning = QStringLiteral(
    "Предупреждение! Текущий текст не сохранен! Для сохранения нажмите \"Нет\" и сохраните "
    "текущий..");

// Warns before an edited text is lost; false when the operator keeps it.
bool MayDropText(TForm1 &form, const QString &warning) {
    if (!form.Memo1->Modified()) return true;
    return form.Platform.boxes.MessageBoxA(&form, warning, kNotebook,
                                           platform::MB_ICONWARNING | platform::MB_YESNO) !=
           platform::IDNO;
}

} // namespace

void TForm1::N2Click() {
    if (!MayDropText(*this, kOpenWarning)) return;
    if (const auto name =
            Platform.dialogs.GetOpenFileName(this, OpenDialog1.Filter, OpenDialog1.FileName)) {
        OpenTextFile(*name);
        return;
    }
    ResetTelegram();
}

void TForm1::OpenTextFile(const QString &name) {
    OpenDialog1.FileName = name;
    Memo1->SetText(textfile::Read(name, TMemo::Capacity));
    ResetTelegram();
}

void TForm1::N7Click() { N2Click(); }

void TForm1::N4Click() {
    const auto name =
        Platform.dialogs.GetSaveFileName(this, SaveDialog1.Filter, SaveDialog1.FileName);
    if (!name) return;
    SaveDialog1.FileName = *name;
    textfile::Write(*name, Memo1->Text());
}

void TForm1::N3Click() {
    if (!MayDropText(*this, kClearWarning)) return;
    Memo1->LinesClear();
    Memo1->SetModified(false);
}
