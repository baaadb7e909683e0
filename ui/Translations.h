// SPDX-License-Identifier: GPL-3.0-or-later
// The program speaks Russian only: the toolkit's own texts (standard
// buttons, file dialogs, error boxes) are put into Russian as well,
// whatever language the system is set to.
#pragma once

class QCoreApplication;

// Installs the toolkit's Russian catalogue into `app`. Without the
// catalogue (the package that brings it is missing) the toolkit's texts
// stay as they are.
void InstallRussianTranslations(QCoreApplication &app);
