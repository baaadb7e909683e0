// SPDX-License-Identifier: GPL-3.0-or-later
// The network keyer: takes the datagrams of logging programs on UDP
// sockets, has a keying target key and set what they ask for, and answers
// the texts that ask for a word back once they are keyed, to the address
// and port the request came from.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include "net/KeyingTarget.h"
#include "net/Listening.h"
#include "net/Requests.h"

class QUdpSocket;

namespace net {

class NetKeyer : public QObject {
  public:
    // Text queued and not yet keyed, in bytes; a text beyond is refused.
    static constexpr qsizetype QueueLimit = 16 * 1024;

    NetKeyer(KeyingTarget &target, ParseContext context, QObject *parent = nullptr);
    ~NetKeyer() override;

    // Listens on each endpoint as well; the ones it cannot listen on, each
    // with why, for the operator.
    QStringList Listen(const std::vector<Endpoint> &endpoints);
    // Where it listens, with the ports the system chose for port 0.
    std::vector<Endpoint> Listening() const;
    // The sockets' descriptors, readable when a request waits.
    std::vector<int> Descriptors() const;

    // The target has keyed the text `id`, and every text before it, whole.
    void TextKeyed(TextId id);
    qsizetype Queued() const { return queuedBytes_; }

  private:
    // Where a request came from, and so where its answer goes.
    struct Sender {
        QUdpSocket *socket;
        QHostAddress address;
        quint16 port;
    };
    struct Reply {
        Sender to;
        QByteArray text;
    };
    // A text given to the target and not yet keyed, with what it owes.
    struct QueuedText {
        TextId id;
        qsizetype bytes;
        std::vector<Reply> replies;
    };

    void Read(QUdpSocket *socket);
    void Take(const QByteArray &datagram, const Sender &from);
    void Do(const Request &request, const Sender &from);
    void QueueText(const Text &text, const Sender &from);
    void Send(const Reply &reply);
    // Empties the queue; its replies are answered with `break` when an
    // abort emptied it.
    void Forget(bool answerBreak);

    KeyingTarget &target_;
    const ParseContext context_;
    std::vector<std::unique_ptr<QUdpSocket>> sockets_;
    std::deque<QueuedText> queue_;
    qsizetype queuedBytes_ = 0;
    TextId nextId_ = 1;
    // Asked for by `h`, for the next text taken.
    std::optional<Reply> pendingReply_;
    bool wordMode_ = false;
};

} // namespace net
