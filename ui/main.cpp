#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <QApplication>
#include <QCommandLineParser>
#include <QStyleFactory>

#include "platform/linux/BrokenPipes.h"
#include "platform/linux/DiskFiles.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/SndfileSoundFiles.h"
#include "platform/linux/WindowGone.h"
#include "transmit/SoundFileOutput.h"
#include "ui/HandlerErrors.h"
#include "ui/TForm1.h"
#include "ui/TMemo.h"
#include "ui/TextFile.h"
#include "ui/Translations.h"
#include "ui/VclLook.h"

namespace {

// The window's handlers meet their own errors; this catches whatever else
// an event might raise (an exception must not unwind through the toolkit).
class KeyerApplication final : public QApplication {
  public:
    using QApplication::QApplication;

    platform::Boxes *boxes = nullptr;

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

// The toolkit's own options, which it takes out of the arguments itself:
// those with a value, then the flags.
constexpr const char *ToolkitValued[] = {"platform",
                                         "platformpluginpath",
                                         "platformtheme",
                                         "plugin",
                                         "display",
                                         "style",
                                         "stylesheet",
                                         "geometry",
                                         "qwindowgeometry",
                                         "qwindowtitle",
                                         "qwindowicon",
                                         "title",
                                         "name",
                                         "session"};
constexpr const char *ToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

bool Among(const QString &name, const auto &names) {
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char *n) { return name == QLatin1String(n); });
}

// The arguments without the toolkit's options (one dash or two, the value
// after a blank or an equals sign), so that the program's own parse, made
// before the toolkit starts, sees what the toolkit would leave it.
QStringList WithoutToolkitOptions(const QStringList &arguments) {
    QStringList kept;
    bool positionalOnly = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (i == 0 || positionalOnly || !a.startsWith(QLatin1Char('-')) || a.size() == 1) {
            kept << a;
            continue;
        }
        if (a == QLatin1String("--")) positionalOnly = true;
        QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (equals >= 0) name.truncate(equals);
        if (Among(name, ToolkitValued)) {
            if (equals < 0) ++i;
            continue;
        }
        if (equals < 0 && Among(name, ToolkitFlags)) continue;
        kept << a;
    }
    return kept;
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
    QCommandLineOption wpm{
        QStringLiteral("wpm"),
        QStringLiteral("Скорость, слов в минуту по слову PARIS (1-1200): точка 1200/N мс, тире в "
                       "три точки; между элементами, знаками и словами слышно одну, три и семь "
                       "точек. Вместо --dot; --code-gap и --word-gap, если даны, главнее."),
        QStringLiteral("N")};
    QCommandLineOption dot{
        QStringLiteral("dot"),
        QStringLiteral("Длительность точки, мс (0-65535, сначала 50). Как кнопки \"+5\" и "
                       "\"-5\", тире (150) и паузу после элемента (50) не меняет."),
        QStringLiteral("ms")};
    QCommandLineOption codeGap{
        QStringLiteral("code-gap"),
        QStringLiteral("Пауза после знака, мс (0-65535, сначала 100); добавляется к паузе после "
                       "элемента (50): между знаками слышно 150."),
        QStringLiteral("ms")};
    QCommandLineOption wordGap{
        QStringLiteral("word-gap"),
        QStringLiteral("Пауза пробела и перевода строки, мс (0-65535, сначала 200); добавляется "
                       "к паузе между знаками: между словами слышно 350 (50 + 100 + 200)."),
        QStringLiteral("ms")};
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    CommandLine() {
        parser.setApplicationDescription(
            QStringLiteral("Передаёт текст кодом Морзе тоном звуковой карты и линиями DTR и RTS "
                           "порта COM1 или записывает его в звуковой файл."));
        parser.addOptions({com1, exportTo, wpm, dot, codeGap, wordGap});
        parser.addPositionalArgument(
            QStringLiteral("FILE"),
            QStringLiteral("Текстовый файл (Windows-1251 или UTF-8), открываемый при запуске."),
            QStringLiteral("[FILE]"));
    }

    // The options that take one value each.
    std::vector<const QCommandLineOption *> SingleValued() const {
        return {&com1, &exportTo, &wpm, &dot, &codeGap, &wordGap};
    }
};

// --help-all: the help, and the toolkit's options the window also takes.
QString ToolkitHelp() {
    QString text = QStringLiteral("\nПараметры Qt для окна:\n");
    for (const char *name : ToolkitValued)
        text += QStringLiteral("  -%1 <value>\n").arg(QLatin1String(name));
    for (const char *name : ToolkitFlags)
        text += QStringLiteral("  -%1\n").arg(QLatin1String(name));
    return text;
}

QStringList ArgumentsOf(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The run asked for, once the command line has proved usable.
struct Run {
    QString file;
    textfile::Text text;
    std::optional<QString> exportTo;
    std::optional<QString> com1;
    std::optional<std::uint16_t> speedDot, dot, codeGap, wordGap;
};

// A whole number from an option, within [low, high]; none when the option
// is not given, and `error` set when its value is not such a number.
std::optional<uint> Number(const CommandLine &line, const QCommandLineOption &option, uint low,
                           uint high, const QString &unit, QString &error) {
    if (!line.parser.isSet(option)) return std::nullopt;
    const QString text = line.parser.value(option);
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value < low || value > high) {
        error = QStringLiteral("--%1 ждёт целое число %2 от %3 до %4, а не «%5»")
                    .arg(option.names().constFirst(), unit)
                    .arg(low)
                    .arg(high)
                    .arg(text);
        return std::nullopt;
    }
    return value;
}

// A timing value as the step buttons hold it: whole milliseconds within
// the same bounds.
std::optional<std::uint16_t> Milliseconds(const CommandLine &line, const QCommandLineOption &option,
                                          QString &error) {
    const auto value = Number(line, option, 0, 0xFFFF, QStringLiteral("миллисекунд"), error);
    if (!value) return std::nullopt;
    return std::uint16_t(*value);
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
    if (!p.parse(arguments)) return Usage(p.errorText());
    if (p.isSet(QStringLiteral("help-all"))) return Ending{0, p.helpText() + ToolkitHelp(), {}};
    if (p.isSet(line.help)) return Ending{0, p.helpText(), {}};
    if (p.isSet(line.version)) {
        return Ending{0,
                      QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                    QCoreApplication::applicationVersion()),
                      {}};
    }
    for (const QCommandLineOption *option : line.SingleValued()) {
        if (p.values(*option).size() > 1) {
            return Usage(QStringLiteral("--%1 дан больше одного раза, а значение у него одно")
                             .arg(option->names().constFirst()));
        }
    }
    Run run;
    const QStringList files = p.positionalArguments();
    if (files.size() > 1)
        return Usage(QStringLiteral("лишний аргумент «%1»: открывается один файл").arg(files[1]));
    if (!files.isEmpty()) run.file = files[0];
    if (p.isSet(line.exportTo)) {
        run.exportTo = p.value(line.exportTo);
        if (run.exportTo->isEmpty())
            return Usage(QStringLiteral("--export ждёт имя звукового файла, например tele.flac"));
        if (run.file.isEmpty())
            return Usage(
                QStringLiteral("--export ждёт после себя FILE, файл с текстом для записи"));
        if (p.isSet(line.com1))
            return Usage(QStringLiteral("--com1 не нужен с --export: запись звука порт не "
                                        "открывает"));
    }
    if (p.isSet(line.com1)) {
        run.com1 = p.value(line.com1);
        if (run.com1->isEmpty())
            return Usage(QStringLiteral("--com1 ждёт имя устройства, например /dev/ttyUSB0"));
    }
    if (p.isSet(line.wpm) && p.isSet(line.dot))
        return Usage(QStringLiteral("--wpm и --dot задают одно и то же: дайте что-то одно"));
    QString error;
    if (const auto words = Number(line, line.wpm, 1, 1200, QStringLiteral("слов в минуту"), error))
        run.speedDot = std::uint16_t(qRound(1200.0 / *words));
    if (error.isEmpty()) run.dot = Milliseconds(line, line.dot, error);
    if (error.isEmpty()) run.codeGap = Milliseconds(line, line.codeGap, error);
    if (error.isEmpty()) run.wordGap = Milliseconds(line, line.wordGap, error);
    if (!error.isEmpty()) return Usage(error);
    return run;
}

// The one reading of the command line, the FILE it names included, made
// before the toolkit starts: so help, version, errors and a file's own
// message need no display, and whether the window needs one is known.
std::variant<Run, Ending> Decide(const QStringList &arguments) {
    CommandLine line;
    auto decided = Interpret(line, arguments);
    Run *run = std::get_if<Run>(&decided);
    if (!run || run->file.isEmpty()) return decided;
    try {
        platform::linux_backend::DiskFiles files;
        run->text = textfile::Read(files, run->file, TMemo::Capacity);
    } catch (const std::exception &e) {
        return Usage(QString::fromUtf8(e.what()));
    }
    return decided;
}

// How the run ends when the command line says it ends at once, in Russian:
// the parser's own messages are translated only under an application.
Ending Told(int &argc, char *argv[], const QStringList &arguments, const Ending &untranslated) {
    QCoreApplication telling(argc, argv);
    InstallRussianTranslations(telling);
    const auto decided = Decide(arguments);
    const Ending *ending = std::get_if<Ending>(&decided);
    return ending ? *ending : untranslated;
}

// What the toolkit says reaches standard error only where the operator runs
// the window: help, version, errors and exports print their own words and
// nothing else. The program's own categories ("keyer.") always pass.
enum class Speaking { OwnOnly, Holding, All };
Speaking speaking = Speaking::OwnOnly;
QStringList held;
QtMessageHandler toolkitHandler = nullptr;

QString NoDisplay() {
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        return QStringLiteral("нет дисплея: переменная DISPLAY не задана, а окну нужен X-сервер "
                              "(без окна работает --export OUT FILE)");
    }
    return QStringLiteral("нет дисплея: окно не открылось на X-сервере «%1»").arg(display);
}

// The toolkit ends the program itself when its X server goes away; it says
// so in its own English first.
bool LostDisplay(const QString &text) {
    return text.startsWith(QLatin1String("The X11 connection broke"));
}

void Messages(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    const bool own = context.category && std::strncmp(context.category, "keyer.", 6) == 0;
    if (LostDisplay(text)) {
        Complain(QStringLiteral("связь с X-сервером «%1» потеряна: окна больше нет, программа "
                                "завершается и опускает линии СОМ1")
                     .arg(qEnvironmentVariable("DISPLAY")));
        return;
    }
    if (type == QtFatalMsg && speaking == Speaking::Holding) {
        // The window's toolkit could not start: there is no display to
        // open it on. Nothing is open yet, the port included.
        Complain(NoDisplay());
        std::_Exit(ExitFailed);
    }
    if (own || type == QtFatalMsg || speaking == Speaking::All) {
        if (toolkitHandler)
            toolkitHandler(type, context, text);
        else
            PrintTo(stderr, qFormatLogMessage(type, context, text) + QLatin1Char('\n'));
        return;
    }
    if (speaking == Speaking::Holding) held << qFormatLogMessage(type, context, text);
}

// The window's toolkit has started: what it said meanwhile is said now.
void SpeakFreely() {
    speaking = Speaking::All;
    for (const QString &line : std::exchange(held, {}))
        PrintTo(stderr, line + QLatin1Char('\n'));
}

// Sets the keyer's timing up as the command line asks.
void Prepare(keyer::Keyer &keyer, const Run &run) {
    if (run.speedDot) keyer.PresetSpeed(*run.speedDot);
    keyer.PresetTiming(run.dot, run.codeGap, run.wordGap);
}

// Without a window: a keyer with no view keys the text into the sound file
// alone, and opens nothing.
int Export(const Run &run) {
    platform::linux_backend::SndfileSoundFiles files;
    keyer::SoundFileOutput quiet;
    keyer::Keyer keyer(quiet);
    keyer.SetStartValues();
    Prepare(keyer, run);
    for (const QString &note : {run.text.cut, run.text.converted}) {
        if (!note.isEmpty()) Complain(note);
    }
    try {
        keyer::NoProgress unseen;
        // The text as the window's memo would hold it.
        keyer::ExportSound(TMemo::Normalised(run.text.bytes), keyer.TimingSettings, *run.exportTo,
                           files, unseen);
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
    Prepare(Form1.Core(), run);
    if (!run.file.isEmpty()) Form1.LoadText(run.file, run.text.bytes);
    platform::linux_backend::CloseWhenDestroyed closeWhenDestroyed(Form1);
    app.installNativeEventFilter(&closeWhenDestroyed);
    Form1.show();
    Form1.TellHowRead(run.text);
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[]) {
    platform::linux_backend::IgnoreBrokenPipes();
    toolkitHandler = qInstallMessageHandler(Messages);
    QCoreApplication::setApplicationName(QStringLiteral("Morse Keyer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MK_VERSION));
    const QStringList arguments = WithoutToolkitOptions(ArgumentsOf(argc, argv));
    const auto decided = Decide(arguments);
    if (const Ending *untranslated = std::get_if<Ending>(&decided)) {
        const Ending ending = Told(argc, argv, arguments, *untranslated);
        PrintTo(stdout, ending.out);
        PrintTo(stderr, ending.err);
        return ending.status;
    }
    const Run &run = std::get<Run>(decided);
    if (run.exportTo) {
        // A file is written without the window's toolkit, so without a
        // display.
        QCoreApplication app(argc, argv);
        InstallRussianTranslations(app);
        return Export(run);
    }
    speaking = Speaking::Holding;
    KeyerApplication app(argc, argv);
    SpeakFreely();
    InstallRussianTranslations(app);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    vcl::SubstituteDesignFonts();
    return Window(app, run);
}
