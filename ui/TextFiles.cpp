// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TForm1.h"

#include "platform/Files.h"

namespace {

// Moves text between disk and the memo, asking before unsaved text is lost. Opening, clearing and
// exiting first pass through one question driven by the memo's modified flag. A file is read in
// full, then put into the memo, and only then are notes about its reading shown. Loading, saving
// and clearing each leave the flag off.
const QString kNotebook = QStringLiteral("Мой блокнот");
const QString kOpenWarning =
    QStringLiteral("Предупреждение! Текущий текст не сохранен! Для сохранения нажмите \"Нет\" и "
                   "сохраните текущий текст!");
const QString kClearWarning = QStringLiteral(
    "Предупреждение! Текущий текст не сохранен! Для сохранения нажмите \"Нет\" и сохраните "
    "текущий..");
const QString kExitWarning = QStringLiteral(" Текущий текст не сохранен! Выйти? ");

} // namespace

// Only an explicit No blocks the caller; with an unmodified memo no box appears.
bool TForm1::MayDropText(const QString &warning) {
    if (!Memo1->Modified()) return true;
    return Platform.boxes.Show(this, warning, kNotebook, platform::BoxButtons::YesNo,
                               platform::BoxIcon::Warning) != platform::BoxAnswer::No;
}

void TForm1::N2Click() {
    if (!MayDropText(kOpenWarning)) return;
    if (const auto name =
            Platform.dialogs.ChooseFileToOpen(this, OpenDialog1.Filter, OpenDialog1.FileName)) {
        OpenTextFile(*name);
        return;
    }
    // Reached only when the file dialog gives no name: the text and its modified flag stay, yet
    // the telegram is reset. A successful open resets it in LoadText.
    core_.ResetTelegram();
}

void TForm1::OpenTextFile(const QString &name) {
    // Read throws on a refused file, before the remembered name, memo or telegram has changed.
    const textfile::Text text = textfile::Read(Platform.files, name, TMemo::Capacity);
    LoadText(name, text.bytes);
    TellHowRead(text);
}

void TForm1::LoadText(const QString &name, const QByteArray &bytes) {
    OpenDialog1.FileName = name;
    Memo1->SetText(bytes);
    core_.ResetTelegram();
}

void TForm1::TellHowRead(const textfile::Text &text) {
    // A cut text is told as a cut paste is: part of it may never be seen.
    if (!text.cut.isEmpty()) Platform.boxes.ShowError(this, text.cut);
    if (!text.converted.isEmpty()) {
        Platform.boxes.Show(this, text.converted, kNotebook, platform::BoxButtons::Ok,
                            platform::BoxIcon::Information);
    }
}

void TForm1::N7Click() { N2Click(); }

void TForm1::N4Click() {
    const auto name =
        Platform.dialogs.ChooseFileToSave(this, SaveDialog1.Filter, SaveDialog1.FileName);
    if (!name) return;
    SaveDialog1.FileName = *name;
    // The flag is cleared after this call, so an exception here leaves the text marked unsaved.
    Platform.files.Save(*name, Memo1->Text());
    // The text is now on disk: a later open, clear or exit has nothing to warn of.
    Memo1->SetModified(false);
}

bool TForm1::MayExit() { return MayDropText(kExitWarning); }

void TForm1::N3Click() {
    if (!MayDropText(kClearWarning)) return;
    Memo1->LinesClear();
    Memo1->SetModified(false);
}
