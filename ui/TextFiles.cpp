#include "ui/TForm1.h"

#include "platform/Files.h"

namespace {

const QString kNotebook = QStringLiteral("Мой блокнот");
const QString kOpenWarning =
    QStringLiteral("Предупреждение! Текущий текст не сохранен! Для сохранения нажмите \"Нет\" и "
                   "сохраните текущий текст!");
const QString kClearWarning = QStringLiteral(
    "Предупреждение! Текущий текст не сохранен! Для сохранения нажмите \"Нет\" и сохраните "
    "текущий..");
const QString kExitWarning = QStringLiteral(" Текущий текст не сохранен! Выйти? ");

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
    const textfile::Text text = textfile::Read(Platform.files, name, TMemo::Capacity);
    LoadText(name, text.bytes);
    TellHowRead(text);
}

void TForm1::LoadText(const QString &name, const QByteArray &bytes) {
    OpenDialog1.FileName = name;
    Memo1->SetText(bytes);
    ResetTelegram();
}

void TForm1::TellHowRead(const textfile::Text &text) {
    // A cut text is told as a cut paste is: part of it may never be seen.
    if (!text.cut.isEmpty()) Platform.boxes.ShowError(this, text.cut);
    if (!text.converted.isEmpty()) {
        Platform.boxes.MessageBoxA(this, text.converted, kNotebook,
                                   platform::MB_ICONASTERISK | platform::MB_OK);
    }
}

void TForm1::N7Click() { N2Click(); }

void TForm1::N4Click() {
    const auto name =
        Platform.dialogs.GetSaveFileName(this, SaveDialog1.Filter, SaveDialog1.FileName);
    if (!name) return;
    SaveDialog1.FileName = *name;
    Platform.files.Save(*name, Memo1->Text());
    // The text is now on disk: a later open, clear or exit has nothing to warn of.
    Memo1->SetModified(false);
}

bool TForm1::MayExit() { return MayDropText(*this, kExitWarning); }

void TForm1::N3Click() {
    if (!MayDropText(*this, kClearWarning)) return;
    Memo1->LinesClear();
    Memo1->SetModified(false);
}
