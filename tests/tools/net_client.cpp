// SPDX-License-Identifier: GPL-3.0-or-later
// A logging program's side of the network keyer, for scripts: sends each
// REQUEST as one UDP datagram, in order, and prints what it sent and every
// reply that came, each with its moment on the monotonic clock (the line
// watch's), as "NANOSECONDS sent|reply BYTES".
//   net_client [--to ADDR:PORT] [--from ADDR] [--every MS] [--repeat N]
//              [--replies N] [--wait SECONDS] [--answer REQUEST] REQUEST...
// --to: where the keyer listens (127.0.0.1:6789; [ADDR6]:PORT for IPv6).
// --from: the address to send from (the loopback of --to's family).
// --every: the time between two datagrams (0: as fast as they go).
// --repeat: the requests sent over and over, N datagrams in all.
// --replies: waits for this many replies (0), at most --wait seconds (1),
// after the last datagram; fewer is exit status 1.
// --answer: sent as soon as those replies have come, as a logging program
// sends its next macro on the word that the last one was keyed.
// In REQUEST and in what is printed, \e is ESC, \0 a zero byte, \r, \n,
// \t and \\ as in C, and \xHH any byte; the rest stands for its own bytes.
// A request of only a zero byte is printed as \0; a blank line of output
// never stands for an empty datagram (printed as an empty BYTES field).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

long long MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

[[noreturn]] void Usage(const char *why) {
    std::fprintf(stderr,
                 "net_client: %s\nusage: net_client [--to ADDR:PORT] [--from ADDR] [--every MS] "
                 "[--repeat N] [--replies N] [--wait SECONDS] [--answer REQUEST] REQUEST...\n",
                 why);
    std::exit(2);
}

constexpr const char *BadEscape = "an escape is not \\e \\0 \\r \\n \\t \\\\ or \\xHH";

std::optional<QByteArray> Unescaped(const char *text) {
    QByteArray out;
    for (const char *p = text; *p; ++p) {
        if (*p != '\\') {
            out += *p;
            continue;
        }
        switch (*++p) {
        case 'e': out += '\x1b'; break;
        case '0': out += '\0'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            const QByteArray hex(p + 1, std::min<qsizetype>(2, qsizetype(std::strlen(p + 1))));
            bool ok = false;
            const int b = hex.size() == 2 ? hex.toInt(&ok, 16) : 0;
            if (!ok) return std::nullopt;
            out += char(b);
            p += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

std::string Escaped(const QByteArray &bytes) {
    std::string s;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '\x1b': s += "\\e"; break;
        case '\0': s += "\\0"; break;
        case '\r': s += "\\r"; break;
        case '\n': s += "\\n"; break;
        case '\t': s += "\\t"; break;
        case '\\': s += "\\\\"; break;
        default:
            if (b < 0x20 || b == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", b);
                s += hex;
            } else {
                s += c;
            }
        }
    }
    return s;
}

long Whole(const char *text, const char *option) {
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (!*text || *end || n < 0) Usage(option);
    return n;
}

struct Target {
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 6789;
};

Target Where(const QString &text) {
    Target t;
    QString address = text;
    QString port;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QStringLiteral("]:"));
        if (close < 0) Usage("--to wants [ADDR6]:PORT");
        address = text.mid(1, close - 1);
        port = text.mid(close + 2);
    } else {
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        if (colon < 0) Usage("--to wants ADDR:PORT");
        address = text.left(colon);
        port = text.mid(colon + 1);
    }
    bool ok = false;
    t.port = quint16(port.toUInt(&ok));
    if (!ok || t.port == 0 || !t.address.setAddress(address)) Usage("--to wants ADDR:PORT");
    return t;
}

void Print(long long at, const char *what, const QByteArray &bytes) {
    std::printf("%lld %s %s\n", at, what, Escaped(bytes).c_str());
    std::fflush(stdout);
}

bool Send(QUdpSocket &socket, const Target &to, const QByteArray &request) {
    const long long at = MonotonicNs();
    if (socket.writeDatagram(request, to.address, to.port) != request.size()) {
        std::fprintf(stderr, "net_client: %s\n", qUtf8Printable(socket.errorString()));
        return false;
    }
    Print(at, "sent", request);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Target to;
    std::optional<QHostAddress> from;
    long everyMs = 0, repeat = 0, replies = 0;
    double waitS = 1;
    std::vector<QByteArray> requests;
    std::optional<QByteArray> answer;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> const char * {
            if (i + 1 >= argc) Usage((a + " wants a value").c_str());
            return argv[++i];
        };
        if (a == "--to") {
            to = Where(QString::fromLocal8Bit(value()));
        } else if (a == "--from") {
            from = QHostAddress();
            if (!from->setAddress(QString::fromLocal8Bit(value()))) Usage("--from wants ADDR");
        } else if (a == "--every") {
            everyMs = Whole(value(), "--every wants milliseconds");
        } else if (a == "--repeat") {
            repeat = Whole(value(), "--repeat wants a count");
        } else if (a == "--replies") {
            replies = Whole(value(), "--replies wants a count");
        } else if (a == "--wait") {
            char *end = nullptr;
            const char *v = value();
            waitS = std::strtod(v, &end);
            if (!*v || *end || waitS < 0) Usage("--wait wants seconds");
        } else if (a == "--answer") {
            answer = Unescaped(value());
            if (!answer) Usage(BadEscape);
        } else {
            const auto request = Unescaped(argv[i]);
            if (!request) Usage(BadEscape);
            requests.push_back(*request);
        }
    }
    if (requests.empty()) Usage("no request to send");
    const QHostAddress local = from ? *from
                               : to.address.protocol() == QAbstractSocket::IPv6Protocol
                                   ? QHostAddress(QHostAddress::LocalHostIPv6)
                                   : QHostAddress(QHostAddress::LocalHost);
    QUdpSocket socket;
    if (!socket.bind(local, 0)) {
        std::fprintf(stderr, "net_client: %s\n", qUtf8Printable(socket.errorString()));
        return 1;
    }
    const long count = repeat > 0 ? repeat : long(requests.size());
    int got = 0;
    const auto takeReplies = [&] {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            if (!d.isValid()) continue;
            Print(MonotonicNs(), "reply", d.data());
            ++got;
        }
    };
    const long long start = MonotonicNs();
    for (long k = 0; k < count; ++k) {
        const long long due = start + static_cast<long long>(k) * everyMs * 1'000'000LL;
        for (long long now = MonotonicNs(); now < due; now = MonotonicNs()) {
            const int ms = int((due - now) / 1'000'000);
            if (socket.waitForReadyRead(ms > 0 ? ms : 0)) takeReplies();
            if (ms == 0) break;
        }
        if (!Send(socket, to, requests[std::size_t(k) % requests.size()])) return 1;
        takeReplies();
    }
    const long long until = MonotonicNs() + static_cast<long long>(waitS * 1e9);
    while (got < replies) {
        const long long left = until - MonotonicNs();
        if (left <= 0) break;
        if (socket.waitForReadyRead(int(left / 1'000'000) + 1)) takeReplies();
    }
    if (got < replies) return 1;
    return !answer || Send(socket, to, *answer) ? 0 : 1;
}
