// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Listening.h"

#include <algorithm>

namespace net {
namespace {

// The range starts at 1, so port 0 cannot come from the options. An empty text passes the digit
// test, as all_of holds on nothing, but toUInt fails on it.
std::optional<quint16> PortNumber(const QString &text) {
    bool ok = false;
    const uint n = text.toUInt(&ok);
    // toUInt takes blanks and a sign around the digits; a port is digits.
    const bool digits = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    if (!ok || !digits || n < 1 || n > 0xFFFF) return std::nullopt;
    return quint16(n);
}

QString BadPort(const QString &option, const QString &text) {
    return QStringLiteral("%1 ждёт номер порта UDP от 1 до 65535, а не «%2»").arg(option, text);
}

// One value of --listen, or why it is none.
std::variant<Endpoint, QString> ListenValue(const QString &value, quint16 port) {
    const QString bad = QStringLiteral("--listen ждёт адрес IP и, если нужно, порт: "
                                       "192.168.1.10, 192.168.1.10:6789, [::1]:6789, а не «%1»")
                            .arg(value);
    QString address = value;
    std::optional<QString> portText;
    // The brackets part the address's colons from the port's: in [::1]:6789 the closing one is at
    // 4, so the address is mid(1, 3), "::1", and the rest is ":6789".
    if (value.startsWith(QLatin1Char('['))) {
        const qsizetype close = value.indexOf(QLatin1Char(']'));
        if (close < 0) return bad;
        address = value.mid(1, close - 1);
        const QString rest = value.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) return bad;
            portText = rest.mid(1);
        }
        if (!address.contains(QLatin1Char(':'))) return bad;
    } else if (value.count(QLatin1Char(':')) == 1) {
        // A single colon can only precede a port, as an IPv6 address has at least two. A bare ::1
        // therefore passes both branches whole and takes the default port.
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        address = value.left(colon);
        portText = value.mid(colon + 1);
    }
    Endpoint e;
    // The address itself is checked only here. Host names are not looked up, so they are refused,
    // as is the empty address left of ":6789".
    if (!e.address.setAddress(address)) return bad;
    e.port = port;
    if (portText) {
        const std::optional<quint16> p = PortNumber(*portText);
        if (!p) return BadPort(QStringLiteral("--listen"), *portText);
        e.port = *p;
    }
    return e;
}

} // namespace

QString Shown(const Endpoint &endpoint) {
    const QString address = endpoint.address.toString();
    return endpoint.address.protocol() == QAbstractSocket::IPv6Protocol
               ? QStringLiteral("[%1]:%2").arg(address).arg(endpoint.port)
               : QStringLiteral("%1:%2").arg(address).arg(endpoint.port);
}

std::variant<std::vector<Endpoint>, QString> ParseListening(const QStringList &listen,
                                                            const std::optional<QString> &port) {
    quint16 defaultPort = DefaultPort;
    if (port) {
        const std::optional<quint16> p = PortNumber(*port);
        if (!p) return BadPort(QStringLiteral("--port"), *port);
        defaultPort = *p;
    }
    if (listen.isEmpty()) {
        return std::vector<Endpoint>{{QHostAddress(QHostAddress::LocalHost), defaultPort},
                                     {QHostAddress(QHostAddress::LocalHostIPv6), defaultPort}};
    }
    std::vector<Endpoint> endpoints;
    for (const QString &value : listen) {
        auto parsed = ListenValue(value, defaultPort);
        if (const QString *error = std::get_if<QString>(&parsed)) return *error;
        const Endpoint e = std::get<Endpoint>(parsed);
        // Named twice, it is still one socket.
        if (std::find(endpoints.begin(), endpoints.end(), e) == endpoints.end())
            endpoints.push_back(e);
    }
    return endpoints;
}

} // namespace net
