// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/NetKeyer.h"

#include <numeric>
#include <type_traits>

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace net {
namespace {

// Datagrams taken at one go before the event loop runs again: a flood
// from one sender delays nothing else the loop has to do by more than a
// few.
constexpr int ReadBatch = 32;

// A mark carries no characters but counts as one byte, so "CQ+TEST" is 2 + 1 + 4 = 7 and a text of
// marks alone still fills the queue.
qsizetype BytesOf(const KeyedText &text) {
    return std::accumulate(
        text.begin(), text.end(), qsizetype(0), [](qsizetype n, const TextPiece &p) {
            return n + (p.kind == TextPiece::Kind::Characters ? p.characters.size() : 1);
        });
}

} // namespace

NetKeyer::NetKeyer(KeyingTarget &target, ParseContext context, QObject *parent)
    : QObject(parent), target_(target), context_(std::move(context)) {}

// Defined here because the header only declares QUdpSocket, and the unique_ptrs in sockets_ need
// the whole type to delete it.
NetKeyer::~NetKeyer() = default;

// An endpoint that cannot be bound is reported and the rest are still tried, so some may be
// listening even when the result is not empty.
QStringList NetKeyer::Listen(const std::vector<Endpoint> &endpoints) {
    QStringList failed;
    for (const Endpoint &e : endpoints) {
        auto socket = std::make_unique<QUdpSocket>();
        // Not shared: a second keyer on the same port is refused, rather
        // than the two taking turns at the requests.
        if (!socket->bind(e.address, e.port, QAbstractSocket::DontShareAddress)) {
            failed << QStringLiteral("%1: %2").arg(Shown(e), socket->errorString());
            continue;
        }
        // Taken before the unique_ptr is moved into sockets_. The socket itself stays where it is
        // when the vector grows, so the pointer held by the lambda, and later by each Sender,
        // remains good.
        QUdpSocket *s = socket.get();
        connect(s, &QUdpSocket::readyRead, this, [this, s] { Read(s); });
        qCInfo(netLog, "%s",
               qUtf8Printable(QStringLiteral("принимает запросы на %1")
                                  .arg(Shown(Endpoint{s->localAddress(), s->localPort()}))));
        sockets_.push_back(std::move(socket));
    }
    return failed;
}

std::vector<Endpoint> NetKeyer::Listening() const {
    std::vector<Endpoint> endpoints;
    for (const auto &s : sockets_)
        endpoints.push_back({s->localAddress(), s->localPort()});
    return endpoints;
}

std::vector<int> NetKeyer::Descriptors() const {
    std::vector<int> fds;
    for (const auto &s : sockets_)
        fds.push_back(int(s->socketDescriptor()));
    return fds;
}

void NetKeyer::Read(QUdpSocket *socket) {
    for (int i = 0; i < ReadBatch && socket->hasPendingDatagrams(); ++i) {
        const QNetworkDatagram d = socket->receiveDatagram();
        // A failed read (an error the system reports on the socket) holds
        // no request.
        if (!d.isValid()) continue;
        // The socket goes along with the address, so that an answer leaves from the port the
        // request was sent to.
        Take(d.data(), Sender{socket, d.senderAddress(), quint16(d.senderPort())});
    }
    // The socket's notifier fires again while datagrams are waiting.
}

void NetKeyer::Take(const QByteArray &datagram, const Sender &from) {
    const Parsed parsed = Parse(datagram, context_);
    // Logged whether or not a request came of the datagram: a refused one leaves only its notes.
    for (const QString &note : parsed.notes) {
        qCWarning(
            netLog, "%s",
            qUtf8Printable(
                QStringLiteral("от %1: %2").arg(Shown(Endpoint{from.address, from.port}), note)));
    }
    if (parsed.request) Do(*parsed.request, from);
}

void NetKeyer::Do(const Request &request, const Sender &from) {
    std::visit(
        [&](const auto &r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, Text>) {
                QueueText(r, from);
            } else if constexpr (std::is_same_v<R, Reset>) {
                // After a reset the texts' replies are dropped unanswered, and so is a reply asked
                // for by `h`. This is also the one place that ends word mode.
                target_.Reset();
                Forget(false);
                pendingReply_.reset();
                wordMode_ = false;
            } else if constexpr (std::is_same_v<R, Abort>) {
                // Returns before the target or the queue is touched, so the texts go on and their
                // replies are still owed.
                if (wordMode_) {
                    qCInfo(netLog, "%s",
                           qUtf8Printable(QStringLiteral("от %1: прерывание в пословном режиме "
                                                         "не выполняется")
                                              .arg(Shown(Endpoint{from.address, from.port}))));
                    return;
                }
                // The target drops its queue without reporting those texts as keyed, so their
                // entries must be cleared here too. A pending `h` reply is kept for the next text.
                target_.Abort();
                Forget(true);
            } else if constexpr (std::is_same_v<R, Exit>) {
                target_.Exit();
            } else if constexpr (std::is_same_v<R, WordMode>) {
                wordMode_ = true;
            } else if constexpr (std::is_same_v<R, Speed>) {
                target_.SetSpeed(r.wpm);
            } else if constexpr (std::is_same_v<R, Tone>) {
                target_.SetTone(r.hz);
            } else if constexpr (std::is_same_v<R, Volume>) {
                target_.SetVolume(r.percent);
            } else if constexpr (std::is_same_v<R, Weighting>) {
                target_.SetWeighting(r.percent);
            } else if constexpr (std::is_same_v<R, Ptt>) {
                target_.SetPtt(r.on);
            } else if constexpr (std::is_same_v<R, PttLead>) {
                target_.SetPttLeadIn(r.ms);
            } else if constexpr (std::is_same_v<R, Tune>) {
                target_.Tune(r.seconds);
            } else if constexpr (std::is_same_v<R, ReplyText>) {
                // Goes to whoever sent the `h`, even if another sender's text is the next one. A
                // second `h` before a text replaces the first.
                pendingReply_ = Reply{from, QByteArray("h") + r.text + "\r\n"};
            } else if constexpr (std::is_same_v<R, SoundSystem>) {
                target_.SetSoundOn(r.on);
            } else {
                // Nothing to do for these two. A type newly added to Request fails to compile here
                // until it is given a branch.
                static_assert(std::is_same_v<R, KeyingDevice> || std::is_same_v<R, Unused>);
            }
        },
        request);
}

void NetKeyer::QueueText(const Text &text, const Sender &from) {
    const qsizetype bytes = BytesOf(text.pieces);
    // With 16300 bytes queued, a text of 84 still fits the 16384 and one of 85 is refused. A
    // refused text gets no answer and leaves pendingReply_ for the next one accepted.
    if (queuedBytes_ + bytes > QueueLimit) {
        qCWarning(netLog, "%s",
                  qUtf8Printable(QStringLiteral("от %1: текст в %2 байт отброшен: очередь "
                                                "полна (%3 байт из %4 ещё не переданы)")
                                     .arg(Shown(Endpoint{from.address, from.port}))
                                     .arg(bytes)
                                     .arg(queuedBytes_)
                                     .arg(QueueLimit)));
        return;
    }
    // Numbers go on rising through resets and aborts, so a late report for a forgotten text cannot
    // match a newer one.
    QueuedText queued{nextId_++, bytes, {}};
    // The exchange empties pendingReply_, so one `h` answers one text. Its reply stands before the
    // echo and is sent first.
    if (pendingReply_) queued.replies.push_back(*std::exchange(pendingReply_, std::nullopt));
    if (text.echo) queued.replies.push_back(Reply{from, *text.echo + "\r\n"});
    // Entered and counted before the target gets the text, so that a TextKeyed called from within
    // Queue finds the entry and takes its bytes off again.
    queue_.push_back(std::move(queued));
    queuedBytes_ += bytes;
    // The target may say at once that it is keyed (a text with nothing to key).
    target_.Queue(queue_.back().id, text.pieces);
}

// One report settles every text up to its number: with 3, 4 and 5 queued, TextKeyed(4) answers 3
// and 4 in order and leaves 5. A number below the front's does nothing.
void NetKeyer::TextKeyed(TextId id) {
    while (!queue_.empty() && queue_.front().id <= id) {
        // Moved out first, since pop_front destroys the entry while its replies are still to be
        // sent.
        const QueuedText done = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= done.bytes;
        for (const Reply &r : done.replies)
            Send(r);
    }
}

void NetKeyer::Forget(bool answerBreak) {
    // The queue is swapped out and the count zeroed before anything is sent, so the two agree on
    // either way out.
    const std::deque<QueuedText> forgotten = std::exchange(queue_, {});
    queuedBytes_ = 0;
    if (!answerBreak) return;
    // One break for each reply owed, in place of its text: a text with both an `h` reply and an
    // echo gets two, one that asked for nothing gets none.
    for (const QueuedText &q : forgotten) {
        for (const Reply &r : q.replies)
            Send(Reply{r.to, QByteArrayLiteral("break\r\n")});
    }
}

void NetKeyer::Send(const Reply &reply) {
    // A sender that has gone away misses its answer and nothing else.
    if (reply.to.socket->writeDatagram(reply.text, reply.to.address, reply.to.port) < 0) {
        // Only logged: the reply is not tried again, and the caller goes on to the next one.
        qCInfo(netLog, "%s",
               qUtf8Printable(QStringLiteral("ответ для %1 не отправлен: %2")
                                  .arg(Shown(Endpoint{reply.to.address, reply.to.port}),
                                       reply.to.socket->errorString())));
    }
}

} // namespace net
