#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include "platform/linux/LinuxPlatform.h"
#include "ui/TForm1.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morse Keyer"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));

    platform::linux_backend::LinuxPlatform system;
    TForm1 Form1(system.platform());
    Form1.show();
    return QApplication::exec();
}
