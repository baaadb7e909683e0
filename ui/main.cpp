// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStyleFactory>

#include "daemon/Daemon.h"
#include "net/Listening.h"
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
                                QStringLiteral("Записать текст из ФАЙЛА в звуковой файл OUT "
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
    QCommandLineOption keyLine{
        QStringLiteral("key-line"),
        QStringLiteral("Линия ключа: dtr, rts или both (обе, сначала both); её поднимает каждый "
                       "элемент на время своего тона."),
        QStringLiteral("dtr|rts|both")};
    QCommandLineOption pttLine{
        QStringLiteral("ptt-line"),
        QStringLiteral("Линия PTT (включение передатчика): dtr, rts или none (нет, сначала "
                       "none). Не может быть линией ключа: --ptt-line rts без --key-line значит "
                       "--key-line dtr, а --ptt-line dtr значит --key-line rts."),
        QStringLiteral("dtr|rts|none")};
    QCommandLineOption pttLead{
        QStringLiteral("ptt-lead"),
        QStringLiteral("PTT поднимается за столько мс до первого элемента передачи (0-5000, "
                       "сначала 50)."),
        QStringLiteral("ms")};
    QCommandLineOption pttTail{
        QStringLiteral("ptt-tail"),
        QStringLiteral("PTT опускается через столько мс после последнего элемента (0-5000, "
                       "сначала 200); пауза длиннее --ptt-lead и --ptt-tail вместе опускает его "
                       "до следующего элемента."),
        QStringLiteral("ms")};
    QCommandLineOption tone{
        QStringLiteral("tone"),
        QStringLiteral("Высота тона, Гц (100-3000, сначала 800), в окне и в --export."),
        QStringLiteral("Hz")};
    QCommandLineOption farnsworth{
        QStringLiteral("farnsworth"),
        QStringLiteral("Общая скорость, слов в минуту (1-1200, ниже --wpm; разнос Фарнсворта по "
                       "ARRL): "
                       "знаки звучат со скоростью --wpm, паузы между знаками и словами "
                       "растянуты до общей скорости."),
        QStringLiteral("N")};
    QCommandLineOption daemon{
        QStringLiteral("daemon"),
        QStringLiteral("Без окна: принимать тексты и команды программ аппаратного журнала по UDP "
                       "(порт 6789, протокол cwdaemon) и передавать их линиями порта COM1 и "
                       "тоном. Ключ на DTR, PTT на RTS, пока задержка PTT больше 0.")};
    QCommandLineOption listen{
        QStringLiteral("listen"),
        QStringLiteral("С --daemon: принимать запросы на этом адресе (можно несколько раз; "
                       "сначала только 127.0.0.1 и ::1)."),
        QStringLiteral("ADDR[:PORT]")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("С --daemon: порт UDP для адресов без своего порта "
                                           "(сначала 6789)."),
                            QStringLiteral("PORT")};
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    CommandLine() {
        parser.setApplicationDescription(
            QStringLiteral("Передаёт текст кодом Морзе тоном звуковой карты и линиями DTR и RTS "
                           "порта COM1 или записывает его в звуковой файл.\n\nЗначения "
                           "параметров (кроме --export) читаются при каждом запуске из файла "
                           "настроек $XDG_CONFIG_HOME/morse-keyer/morse-keyer.conf "
                           "(~/.config/morse-keyer/morse-keyer.conf), а если его нет, из "
                           "/etc/morse-keyer.conf: по строке «параметр = значение», # начинает "
                           "комментарий; командная строка главнее файла."));
        parser.addOptions({com1, exportTo, wpm, dot, codeGap, wordGap, keyLine, pttLine, pttLead,
                           pttTail, tone, farnsworth, daemon, listen, port});
        parser.addPositionalArgument(
            QStringLiteral("ФАЙЛ"),
            QStringLiteral("Текстовый файл (Windows-1251 или UTF-8), открываемый при запуске."),
            QStringLiteral("[ФАЙЛ]"));
    }

    // The options that take one value each.
    std::vector<const QCommandLineOption *> SingleValued() const {
        return {&com1,    &exportTo, &wpm,     &dot,  &codeGap,    &wordGap, &keyLine,
                &pttLine, &pttLead,  &pttTail, &tone, &farnsworth, &port};
    }
    // Those a settings file may give: all of them but the export's.
    std::vector<const QCommandLineOption *> Settable() const {
        return {&com1,    &wpm,     &dot,  &codeGap,    &wordGap, &keyLine, &pttLine,
                &pttLead, &pttTail, &tone, &farnsworth, &listen,  &port};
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
    std::optional<unsigned> speedWpm;
    std::optional<std::uint16_t> dot, codeGap, wordGap, tone;
    // Characters at the first speed, the whole at the second.
    std::optional<std::pair<uint, uint>> farnsworth;
    platform::LineSet roles{true, true, {}};
    // The key or PTT line was named: the daemon keys as the window does.
    bool rolesGiven = false;
    bool daemon = false;
    std::vector<net::Endpoint> listen;
    // A settings file's line that was refused, said before the window opens.
    QString settingsFault;
};

// The options' values in force, by the long option's name, each with where
// it was given: empty for the command line, else a settings file's
// "FILE:LINE".
struct Given {
    QString value;
    QString where;
};
using Values = std::map<QString, Given>;

// A value that cannot be used, and where it was given.
struct Fault {
    QString where;
    QString message;
};

// A whole number from an option's value within [low, high]; none when the
// option is not given.
std::optional<uint> Number(const Values &values, const QCommandLineOption &option, uint low,
                           uint high, const QString &unit, std::optional<Fault> &fault) {
    const QString name = option.names().constFirst();
    const auto it = values.find(name);
    if (fault || it == values.end()) return std::nullopt;
    bool ok = false;
    const uint value = it->second.value.toUInt(&ok);
    if (!ok || value < low || value > high) {
        fault = Fault{it->second.where, QStringLiteral("--%1 ждёт целое число %2 от %3 до %4, а "
                                                       "не «%5»")
                                            .arg(name, unit)
                                            .arg(low)
                                            .arg(high)
                                            .arg(it->second.value)};
        return std::nullopt;
    }
    return value;
}

// A timing value as the step buttons hold it: whole milliseconds within
// the same bounds.
std::optional<std::uint16_t> Milliseconds(const Values &values, const QCommandLineOption &option,
                                          std::optional<Fault> &fault) {
    const auto value = Number(values, option, 0, 0xFFFF, QStringLiteral("миллисекунд"), fault);
    if (!value) return std::nullopt;
    return std::uint16_t(*value);
}

// A line's role from its option: `lines` names the line each word means.
std::optional<platform::LineSet> Role(const Values &values, const QCommandLineOption &option,
                                      const std::map<QString, platform::LineSet> &lines,
                                      std::optional<Fault> &fault) {
    const QString name = option.names().constFirst();
    const auto it = values.find(name);
    if (fault || it == values.end()) return std::nullopt;
    const auto line = lines.find(it->second.value);
    if (line == lines.end()) {
        fault = Fault{it->second.where, QStringLiteral("--%1 ждёт %2, а не «%3»")
                                            .arg(name, option.valueName(), it->second.value)};
        return std::nullopt;
    }
    return line->second;
}

// Where the later of two options was given: what made them clash.
QString LaterOf(const Values &values, const QString &a, const QString &b) {
    const QString &wa = values.at(a).where;
    const QString &wb = values.at(b).where;
    // The command line comes after every file's line.
    if (wa.isEmpty() || wb.isEmpty()) return {};
    const auto lineOf = [](const QString &w) { return w.section(QLatin1Char(':'), -1).toInt(); };
    return lineOf(wa) > lineOf(wb) ? wa : wb;
}

// The timing and the lines the values ask for, into `run`; the first value
// that cannot be used, or (`together`) two that cannot go together.
std::optional<Fault> ReadValues(const CommandLine &line, const Values &values, Run &run,
                                bool together = true) {
    std::optional<Fault> fault;
    const auto given = [&](const QCommandLineOption &o) {
        return values.count(o.names().constFirst()) > 0;
    };
    const auto name = [](const QCommandLineOption &o) { return o.names().constFirst(); };
    if (const auto it = values.find(name(line.com1)); it != values.end()) {
        if (it->second.value.isEmpty())
            return Fault{it->second.where,
                         QStringLiteral("--com1 ждёт имя устройства, например /dev/ttyUSB0")};
        run.com1 = it->second.value;
    }
    const auto words = Number(values, line.wpm, 1, 1200, QStringLiteral("слов в минуту"), fault);
    run.speedWpm = words;
    run.dot = Milliseconds(values, line.dot, fault);
    run.codeGap = Milliseconds(values, line.codeGap, fault);
    run.wordGap = Milliseconds(values, line.wordGap, fault);
    const auto overall =
        Number(values, line.farnsworth, 1, 1200, QStringLiteral("слов в минуту"), fault);
    if (const auto hz = Number(values, line.tone, 100, 3000, QStringLiteral("герц"), fault))
        run.tone = std::uint16_t(*hz);
    const auto lead = Number(values, line.pttLead, 0, 5000, QStringLiteral("миллисекунд"), fault);
    const auto tail = Number(values, line.pttTail, 0, 5000, QStringLiteral("миллисекунд"), fault);
    using platform::LineSet;
    const auto keyed = Role(values, line.keyLine,
                            {{QStringLiteral("dtr"), LineSet{true, false, {}}},
                             {QStringLiteral("rts"), LineSet{false, true, {}}},
                             {QStringLiteral("both"), LineSet{true, true, {}}}},
                            fault);
    const auto ptt = Role(values, line.pttLine,
                          {{QStringLiteral("dtr"), LineSet{true, false, {}}},
                           {QStringLiteral("rts"), LineSet{false, true, {}}},
                           {QStringLiteral("none"), LineSet{}}},
                          fault);
    if (fault || !together) return fault;
    if (given(line.wpm) && given(line.dot))
        return Fault{LaterOf(values, name(line.wpm), name(line.dot)),
                     QStringLiteral("--wpm и --dot задают одно и то же: дайте что-то одно")};
    if (overall) {
        const QString where = values.at(name(line.farnsworth)).where;
        if (!words) return Fault{where, QStringLiteral("--farnsworth ждёт --wpm, скорость знаков")};
        if (*overall >= *words)
            return Fault{LaterOf(values, name(line.wpm), name(line.farnsworth)),
                         QStringLiteral("--farnsworth %1 ждёт общую скорость ниже --wpm %2")
                             .arg(*overall)
                             .arg(*words)};
        run.farnsworth = std::pair{*words, *overall};
    }
    platform::LineSet roles = keyed.value_or(LineSet{true, true, {}});
    if (ptt && !ptt->empty()) {
        const platform::Line pttLine = ptt->dtr ? platform::Line::Dtr : platform::Line::Rts;
        if (!keyed) {
            // The other line keys: the common interface's wiring.
            roles = {pttLine == platform::Line::Rts, pttLine == platform::Line::Dtr, {}};
        } else if (roles.Has(pttLine)) {
            return Fault{
                LaterOf(values, name(line.keyLine), name(line.pttLine)),
                QStringLiteral("--ptt-line %1 — линия ключа (--key-line %2): PTT "
                               "нужна своя линия")
                    .arg(values.at(name(line.pttLine)).value, values.at(name(line.keyLine)).value)};
        }
        roles.ptt = {pttLine, std::uint16_t(lead.value_or(50)), std::uint16_t(tail.value_or(200))};
    }
    run.roles = roles;
    run.rolesGiven = keyed || ptt;
    if (const auto it = values.find(name(line.listen));
        it != values.end() || values.count(name(line.port))) {
        const QStringList addresses =
            it == values.end()
                ? QStringList()
                : it->second.value.split(QRegularExpression(QStringLiteral("[,\\s]+")),
                                         Qt::SkipEmptyParts);
        std::optional<QString> port;
        if (const auto p = values.find(name(line.port)); p != values.end()) port = p->second.value;
        const auto listening = net::ParseListening(addresses, port);
        if (const QString *bad = std::get_if<QString>(&listening)) {
            const auto &where =
                it != values.end() ? it->second.where : values.at(name(line.port)).where;
            return Fault{where, *bad};
        }
        run.listen = std::get<std::vector<net::Endpoint>>(listening);
    }
    return std::nullopt;
}

// The settings file read at every start: the user's own, else the
// system's; none is no fault.
QString SettingsFile() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
    QString own = config + QStringLiteral("/morse-keyer/morse-keyer.conf");
    if (QFileInfo::exists(own)) return own;
    const QString system = QStringLiteral("/etc/morse-keyer.conf");
    return QFileInfo::exists(system) ? system : QString();
}

// The values of the settings file's lines up to the first one refused,
// which `fault` then names. Each line goes through the command line's own
// parser, as the option it names.
Values ReadSettings(const CommandLine &line, const QString &path, std::optional<Fault> &fault) {
    Values values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fault =
            Fault{path, QStringLiteral("файл настроек не читается: %1").arg(file.errorString())};
        return values;
    }
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) continue;
        const QString where = QStringLiteral("%1:%2").arg(path).arg(number);
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        const QString name = text.left(equals).trimmed();
        const QString value = equals < 0 ? QString() : text.mid(equals + 1).trimmed();
        const auto settable = line.Settable();
        const bool known = std::any_of(settable.begin(), settable.end(), [&](const auto *o) {
            return o->names().constFirst() == name;
        });
        if (equals < 0 || !known) {
            fault =
                Fault{where, equals < 0 ? QStringLiteral("ждётся «параметр = значение», а не "
                                                         "«%1»")
                                              .arg(text)
                                        : QStringLiteral("неизвестный параметр «%1»").arg(name)};
            return values;
        }
        CommandLine one;
        if (!one.parser.parse(
                {QStringLiteral("morse-keyer"), QStringLiteral("--%1=%2").arg(name, value)})) {
            fault = Fault{where, one.parser.errorText()};
            return values;
        }
        if (const auto before = values.find(name); before != values.end()) {
            fault =
                Fault{where, QStringLiteral("%1 уже дан в строке %2")
                                 .arg(name, before->second.where.section(QLatin1Char(':'), -1))};
            return values;
        }
        Values with = values;
        with[name] = {one.parser.value(name), where};
        Run scratch;
        // A value that goes with one of the lines still to come is judged
        // once they are all read.
        Values alone{{name, with[name]}};
        if (auto bad = ReadValues(line, alone, scratch, false)) {
            fault = std::move(bad);
            return values;
        }
        values = std::move(with);
    }
    return values;
}

// The command line's values over the file's. A speed given on the command
// line replaces the file's, whichever way it is given.
void Override(const CommandLine &line, Values &values) {
    const QCommandLineParser &p = line.parser;
    const auto name = [](const QCommandLineOption &o) { return o.names().constFirst(); };
    if (p.isSet(line.wpm) || p.isSet(line.dot)) {
        values.erase(name(line.wpm));
        values.erase(name(line.dot));
    }
    if (p.isSet(line.dot)) values.erase(name(line.farnsworth));
    for (const QCommandLineOption *option : line.SingleValued())
        if (p.isSet(*option)) values[name(*option)] = {p.value(*option), {}};
    if (p.isSet(line.listen))
        values[name(line.listen)] = {p.values(line.listen).join(QLatin1Char(',')), {}};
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

// A fault on the command line is the program's; one in a settings file is
// said by its file and line.
QString Said(const Fault &fault) {
    return fault.where.isEmpty() ? QStringLiteral("morse-keyer: %1\n").arg(fault.message)
                                 : QStringLiteral("%1: %2\n").arg(fault.where, fault.message);
}

// A single dash before a word is a toolkit's option or none: the parser
// would read the word as short options, letter by letter.
std::optional<QString> SingleDashWord(const CommandLine &line, const QStringList &arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--")) break;
        if (a.startsWith(QLatin1String("--"))) {
            // A valued option's value may begin with a dash.
            const auto valued = line.SingleValued();
            if (!a.contains(QLatin1Char('=')) &&
                std::any_of(valued.begin(), valued.end(), [&](const auto *o) {
                    return QStringLiteral("--") + o->names().constFirst() == a;
                }))
                ++i;
            continue;
        }
        if (a.startsWith(QLatin1Char('-')) && a.size() > 2) return a;
    }
    return std::nullopt;
}

// The run asked for, or how it ends at once. Nothing is printed here, so
// that the command line can be read before the toolkit starts.
std::variant<Run, Ending> Interpret(CommandLine &line, const QStringList &arguments) {
    QCommandLineParser &p = line.parser;
    if (const auto word = SingleDashWord(line, arguments))
        return Usage(QStringLiteral("неизвестный параметр «%1»").arg(*word));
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
                QStringLiteral("--export ждёт после себя ФАЙЛ, файл с текстом для записи"));
        if (p.isSet(line.com1))
            return Usage(QStringLiteral("--com1 не нужен с --export: запись звука порт не "
                                        "открывает"));
    }
    run.daemon = p.isSet(line.daemon);
    if (run.daemon && (run.exportTo || !run.file.isEmpty()))
        return Usage(QStringLiteral("--daemon берёт тексты из сети, а не из файла"));
    if (!run.daemon && (p.isSet(line.listen) || p.isSet(line.port)))
        return Usage(QStringLiteral("--listen и --port нужны только с --daemon"));
    // The command line alone first: its own faults are said as its own.
    Values values;
    Override(line, values);
    if (const auto fault = ReadValues(line, values, run)) return Usage(fault->message);
    std::optional<Fault> fileFault;
    const QString settings = SettingsFile();
    if (!settings.isEmpty()) values = ReadSettings(line, settings, fileFault);
    // Lines that go together only badly: the window starts from the values
    // before the later one.
    for (;;) {
        Values withLine = values;
        Override(line, withLine);
        Run tried = run;
        const auto fault = ReadValues(line, withLine, tried);
        if (!fault) {
            run = std::move(tried);
            break;
        }
        if (fault->where.isEmpty()) return Usage(fault->message);
        if (!fileFault) fileFault = fault;
        const int bad = fault->where.section(QLatin1Char(':'), -1).toInt();
        std::erase_if(values, [bad](const auto &v) {
            return v.second.where.section(QLatin1Char(':'), -1).toInt() >= bad;
        });
    }
    if (fileFault) {
        // Said on standard error either way; a run without the window ends
        // at it, the window shows it in a box.
        if (run.exportTo) return Ending{ExitUsage, {}, Said(*fileFault)};
        run.settingsFault = Said(*fileFault);
    }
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
                              "(без окна работает --export OUT ФАЙЛ)");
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
    keyer::TimingValues &timing = keyer.timing();
    if (run.speedWpm) timing.PresetSpeed(*run.speedWpm);
    if (run.farnsworth) timing.PresetFarnsworth(run.farnsworth->first, run.farnsworth->second);
    timing.PresetTiming(run.dot, run.codeGap, run.wordGap);
    if (run.tone) timing.PresetTone(*run.tone);
    keyer.lines().SetLineRoles(run.roles);
}

// Without a window: a keyer with no view keys the text into the sound file
// alone, and opens nothing.
int Export(const Run &run) {
    platform::linux_backend::SndfileSoundFiles files;
    keyer::SoundFileOutput quiet;
    keyer::Keyer keyer(quiet.keying());
    keyer.SetStartValues();
    Prepare(keyer, run);
    for (const QString &note : {run.text.cut, run.text.converted}) {
        if (!note.isEmpty()) Complain(note);
    }
    try {
        keyer::NoProgress unseen;
        // The text as the window's memo would hold it.
        keyer::ExportSound(TMemo::Normalised(run.text.bytes), keyer.timing().values(),
                           *run.exportTo, files, unseen);
        return 0;
    } catch (const std::exception &e) {
        Complain(QString::fromUtf8(e.what()));
        return ExitFailed;
    }
}

// Without a window: the requests of logging programs, keyed on COM1.
int Daemon(const Run &run) {
    if (run.com1) qputenv("MORSE_KEYER_COM1", run.com1->toLocal8Bit());
    if (!run.settingsFault.isEmpty()) PrintTo(stderr, run.settingsFault);
    daemon_keyer::DaemonRun daemon;
    auto &start = daemon.start;
    if (run.speedWpm) start.wpm = std::clamp(int(*run.speedWpm), 4, 60);
    if (run.tone) start.toneHz = *run.tone;
    if (run.rolesGiven) {
        // As the window keys: the lead-in and tail the operator gave.
        start.keyLines = {run.roles.dtr, run.roles.rts, {}};
        start.pttLine = run.roles.ptt.line;
        start.pttLeadMs = std::min<int>(run.roles.ptt.leadMs, 50);
        start.pttTailMs = run.roles.ptt.tailMs;
        start.pttAlways = run.roles.ptt.line.has_value();
    }
    daemon.listen = run.listen;
    if (daemon.listen.empty())
        daemon.listen = std::get<std::vector<net::Endpoint>>(net::ParseListening({}, {}));
    return daemon_keyer::RunDaemon(daemon);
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
    if (!run.settingsFault.isEmpty()) {
        // Before the window: it starts from the values before that line.
        PrintTo(stderr, run.settingsFault);
        system.platform().boxes.Show(nullptr,
                                     run.settingsFault.trimmed() +
                                         QStringLiteral("\n\nОкно открывается со значениями до "
                                                        "этой строки; файл не изменён."),
                                     QStringLiteral(" Файл настроек "), platform::BoxButtons::Ok,
                                     platform::BoxIcon::Warning);
    }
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
    if (run.daemon) {
        // No window, so no display.
        QCoreApplication app(argc, argv);
        InstallRussianTranslations(app);
        return Daemon(run);
    }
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
