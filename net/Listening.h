// SPDX-License-Identifier: GPL-3.0-or-later
// Where the network keyer listens. A keyer of a transmitter is open to no
// one but this machine unless the operator names another address.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace net {

// The port the network keyers of Linux loggers are reached on.
constexpr quint16 DefaultPort = 6789;

struct Endpoint {
    QHostAddress address;
    quint16 port = DefaultPort;
    bool operator==(const Endpoint &) const = default;
};

// Shown as the operator writes it: 127.0.0.1:6789, [::1]:6789.
QString Shown(const Endpoint &endpoint);

// The endpoints that the values of --listen (ADDR, ADDR:PORT, [ADDR6] or
// [ADDR6]:PORT, each once) and of --port ask for: without --listen, both
// loopback addresses; --port is the port of every address given without
// one. Or why they cannot be listened on, for the operator.
std::variant<std::vector<Endpoint>, QString> ParseListening(const QStringList &listen,
                                                            const std::optional<QString> &port);

} // namespace net
