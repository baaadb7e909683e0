#include <cstdio>
#include <exception>
#include <optional>
#include <variant>

#include <QApplication>
#include <QCommandLineParser>
#include <QStyleFactory>

#include "platform/linux/BrokenPipes.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/SndfileSoundFiles.h"
#include "platform/linux/WindowGone.h"
#include "transmit/RecordingPlatform.h"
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

// Exit statuses: a run that could not do its job, and a command line that
// asked for something impossible (the convention of command-line tools).
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

void PrintTo(std::FILE *stream, const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void Complain(const QString &message) {
    PrintTo(stderr, QStringLiteral("morse-keyer: %1\n").arg(message));
}

struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption com1{QStringLiteral("com1"),
                            QStringLiteral("Устройство порта COM1 на этот запуск (главнее "
                                           "переменной окружения MORSE_KEYER_COM1)."),
                            QStringLiteral("device")};
    QCommandLineOption exportTo{QStringLiteral("export"),
                                QStringLiteral("Записать текст из FILE в звуковой файл OUT "
                                               "(.wav, .flac, .ogg, .opus) и выйти, без окна."),
                                QStringLiteral("OUT")};
    QCommandLineOption dot{QStringLiteral("dot"),
                           QStringLiteral("Длительность точки, мс (0-65535, сначала 50)."),
                           QStringLiteral("ms")};
    QCommandLineOption codeGap{QStringLiteral("code-gap"),
                               QStringLiteral("Пауза между знаками, мс (0-65535, сначала 100)."),
                               QStringLiteral("ms")};
    QCommandLineOption wordGap{QStringLiteral("word-gap"),
                               QStringLiteral("Пауза между словами, мс (0-65535, сначала 200)."),
                               QStringLiteral("ms")};
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    CommandLine() {
        parser.setApplicationDescription(
            QStringLiteral("Передаёт текст кодом Морзе тоном звуковой карты и линиями DTR и RTS "
                           "порта COM1 или записывает его в звуковой файл."));
        parser.addOptions({com1, exportTo, dot, codeGap, wordGap});
        parser.addPositionalArgument(
            QStringLiteral("FILE"),
            QStringLiteral("Текстовый файл в кодировке Windows-1251, открываемый при запуске."),
            QStringLiteral("[FILE]"));
    }

    // Only the arguments: what to do with them is decided afterwards.
    bool Parse(const QStringList &arguments) { return parser.parse(arguments); }
    // The toolkit's --help-all shows its own options as well.
    bool HelpAsked() const {
        return parser.isSet(help) || parser.isSet(QStringLiteral("help-all"));
    }
};

QStringList ArgumentsOf(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The run asked for, once the command line has proved usable.
struct Run {
    QString file;
    std::optional<QString> exportTo;
    std::optional<QString> com1;
    std::optional<std::uint16_t> dot, codeGap, wordGap;
};

// A timing value as the step buttons hold it: whole milliseconds within
// the same bounds.
std::optional<std::uint16_t> Milliseconds(const CommandLine &line, const QCommandLineOption &option,
                                          QString &error) {
    if (!line.parser.isSet(option)) return std::nullopt;
    const QString text = line.parser.value(option);
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 0xFFFF) {
        error = QStringLiteral("--%1 ждёт целое число миллисекунд от 0 до 65535, а не «%2»")
                    .arg(option.names().constFirst(), text);
        return std::nullopt;
    }
    return std::uint16_t(value);
}

// A run that ends before it starts: help, version or an error, with what
// it prints and its exit status.
struct Ending {
    int status;
    QString out;
    QString err;
};

Ending Usage(const QString &message) {
    return {ExitUsage, {}, QStringLiteral("morse-keyer: %1\n").arg(message)};
}

// The run asked for, or how it ends at once. Nothing is printed here, so
// that the command line can be read before the toolkit starts.
std::variant<Run, Ending> Interpret(CommandLine &line, const QStringList &arguments) {
    QCommandLineParser &p = line.parser;
    if (!line.Parse(arguments)) return Usage(p.errorText());
    if (line.HelpAsked()) return Ending{0, p.helpText(), {}};
    if (p.isSet(line.version)) {
        return Ending{0,
                      QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                    QCoreApplication::applicationVersion()),
                      {}};
    }
    Run run;
    const QStringList files = p.positionalArguments();
    if (files.size() > 1)
        return Usage(QStringLiteral("лишний аргумент «%1»: открывается один файл").arg(files[1]));
    if (!files.isEmpty()) run.file = files[0];
    if (p.isSet(line.exportTo)) {
        run.exportTo = p.value(line.exportTo);
        if (run.file.isEmpty())
            return Usage(
                QStringLiteral("--export ждёт после себя FILE, файл с текстом для записи"));
    }
    if (p.isSet(line.com1)) {
        run.com1 = p.value(line.com1);
        if (run.com1->isEmpty())
            return Usage(QStringLiteral("--com1 ждёт имя устройства, например /dev/ttyUSB0"));
    }
    QString error;
    run.dot = Milliseconds(line, line.dot, error);
    if (error.isEmpty()) run.codeGap = Milliseconds(line, line.codeGap, error);
    if (error.isEmpty()) run.wordGap = Milliseconds(line, line.wordGap, error);
    if (!error.isEmpty()) return Usage(error);
    return run;
}

// Whether the run needs a display, decided before the toolkit starts: help,
// version, errors and exports must work without one. The toolkit's own
// options (-platform, -display, -style ...) are still in the arguments here
// and count as known; the toolkit takes them out before the real parse.
bool NeedsDisplay(const QStringList &arguments) {
    CommandLine line;
    line.parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char *valued : {"platform", "platformpluginpath", "platformtheme", "plugin",
                               "display", "style", "stylesheet", "geometry", "qwindowgeometry",
                               "qwindowtitle", "qwindowicon", "title", "name", "session"}) {
        line.parser.addOption(
            QCommandLineOption(QString::fromLatin1(valued), QString(), QStringLiteral("value")));
    }
    for (const char *flag : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
        line.parser.addOption(QCommandLineOption(QString::fromLatin1(flag)));
    const auto run = Interpret(line, arguments);
    return std::holds_alternative<Run>(run) && !std::get<Run>(run).exportTo;
}

// Sets the form up as the command line asks; false (said on standard
// error) when the file cannot be opened.
bool Prepare(TForm1 &form, const Run &run) {
    form.PresetTiming(run.dot, run.codeGap, run.wordGap);
    if (run.file.isEmpty()) return true;
    try {
        form.OpenTextFile(run.file);
        return true;
    } catch (const std::exception &e) {
        Complain(QString::fromUtf8(e.what()));
        return false;
    }
}

// Without a window: the form runs on a recording platform, so it keys and
// opens nothing itself; only the sound file is written.
int Export(const Run &run) {
    platform::linux_backend::SndfileSoundFiles files;
    transmit::RecordingPlatform quiet(files);
    TForm1 form(quiet.platform());
    if (!Prepare(form, run)) return ExitUsage;
    try {
        form.ExportSound(*run.exportTo);
        return 0;
    } catch (const std::exception &e) {
        Complain(QString::fromUtf8(e.what()));
        return ExitFailed;
    }
}

int Window(KeyerApplication &app, const Run &run) {
    // The device is looked up by name each time COM1 opens.
    if (run.com1) qputenv("MORSE_KEYER_COM1", run.com1->toLocal8Bit());
    platform::linux_backend::LinuxPlatform system;
    struct Reporting {
        KeyerApplication &app;
        ~Reporting() { app.boxes = nullptr; }
    } reporting{app};
    app.boxes = &system.platform().boxes;
    TForm1 Form1(system.platform());
    if (!Prepare(Form1, run)) return ExitUsage;
    platform::linux_backend::CloseWhenDestroyed closeWhenDestroyed(Form1);
    app.installNativeEventFilter(&closeWhenDestroyed);
    Form1.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[]) {
    platform::linux_backend::IgnoreBrokenPipes();
    if (!NeedsDisplay(ArgumentsOf(argc, argv))) qputenv("QT_QPA_PLATFORM", "offscreen");
    KeyerApplication app(argc, argv);
    InstallRussianTranslations(app);
    QApplication::setApplicationName(QStringLiteral("Morse Keyer"));
    QApplication::setApplicationVersion(QStringLiteral(MK_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    vcl::SubstituteDesignFonts();

    // Parsed now that the toolkit has taken its own options and can
    // translate its messages.
    CommandLine line;
    const auto run = Interpret(line, QCoreApplication::arguments());
    if (const Ending *ending = std::get_if<Ending>(&run)) {
        PrintTo(stdout, ending->out);
        PrintTo(stderr, ending->err);
        return ending->status;
    }
    const Run &asked = std::get<Run>(run);
    return asked.exportTo ? Export(asked) : Window(app, asked);
}
