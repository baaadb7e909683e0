#include <QApplication>
#include <QStyleFactory>

#include "platform/linux/LinuxPlatform.h"
#include "ui/HandlerErrors.h"
#include "ui/TForm1.h"
#include "ui/Translations.h"
#include "ui/VclLook.h"

namespace {

// The window's handlers meet their own errors; this catches whatever else
// an event might raise (an exception must not unwind through the toolkit).
class KeyerApplication final : public QApplication {
  public:
    using QApplication::QApplication;

    platform::MessageBoxes *boxes = nullptr;

    bool notify(QObject *receiver, QEvent *event) override {
        if (!boxes) return QApplication::notify(receiver, event);
        bool handled = false;
        ui::RunReportingErrors(*boxes, activeWindow(),
                               [&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

} // namespace

int main(int argc, char *argv[]) {
    KeyerApplication app(argc, argv);
    InstallRussianTranslations(app);
    QApplication::setApplicationName(QStringLiteral("Morse Keyer"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    vcl::SubstituteDesignFonts();

    platform::linux_backend::LinuxPlatform system;
    app.boxes = &system.platform().boxes;
    TForm1 Form1(system.platform());
    Form1.show();
    const int status = QApplication::exec();
    app.boxes = nullptr;
    return status;
}
