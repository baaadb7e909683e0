// SPDX-License-Identifier: GPL-3.0-or-later
// The network keyer on real UDP sockets on the loopback addresses, as a
// logging program reaches it, with a keying target that records what it is
// asked and keys a text only when the test says it has: what reaches the
// target, what comes back to the sender and when, and what a flood, an
// oversize or empty datagram, zero bytes or a sender gone away change.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include "net/NetKeyer.h"

namespace {
using namespace net;

// An escape request: ESC, then its code and value.
QByteArray Esc(const char *request) { return QByteArray("\x1b") + request; }

// What the keyer asked of it, one line a call, and the texts queued.
class RecordingTarget final : public KeyingTarget {
  public:
    std::vector<std::string> calls;
    struct Queued {
        TextId id;
        KeyedText text;
    };
    std::vector<Queued> queued;
    // Set: each text is keyed as soon as it is queued.
    NetKeyer *keysAtOnce = nullptr;

    void Queue(TextId id, const KeyedText &text) override {
        std::string line = "queue";
        for (const TextPiece &p : text) {
            switch (p.kind) {
            case TextPiece::Kind::Characters: line += " " + p.characters.toStdString(); break;
            case TextPiece::Kind::Faster: line += " +"; break;
            case TextPiece::Kind::Slower: line += " -"; break;
            case TextPiece::Kind::HalfGap: line += " ~"; break;
            }
        }
        calls.push_back(line);
        queued.push_back({id, text});
        if (keysAtOnce) keysAtOnce->TextKeyed(id);
    }
    void Abort() override { calls.push_back("abort"); }
    void Reset() override { calls.push_back("reset"); }
    void SetSpeed(int wpm) override { calls.push_back("speed " + std::to_string(wpm)); }
    void SetTone(int hz) override { calls.push_back("tone " + std::to_string(hz)); }
    void SetVolume(int p) override { calls.push_back("volume " + std::to_string(p)); }
    void SetWeighting(int p) override { calls.push_back("weighting " + std::to_string(p)); }
    void SetSoundOn(bool on) override { calls.push_back(on ? "sound on" : "sound off"); }
    void SetPtt(bool on) override { calls.push_back(on ? "ptt on" : "ptt off"); }
    void SetPttLeadIn(int ms) override { calls.push_back("ptt lead " + std::to_string(ms)); }
    void Tune(int s) override { calls.push_back("tune " + std::to_string(s)); }
    void Exit() override { calls.push_back("exit"); }
};

// Runs the event loop until `done` holds, for at most `ms`.
template <typename Done> bool PumpUntil(Done done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A logging program's socket.
struct Client {
    QUdpSocket socket;
    explicit Client(const QHostAddress &at = QHostAddress(QHostAddress::LocalHost)) {
        EXPECT_TRUE(socket.bind(at, 0)) << socket.errorString().toStdString();
    }
    void Send(const QByteArray &datagram, const Endpoint &to) {
        EXPECT_EQ(socket.writeDatagram(datagram, to.address, to.port), datagram.size());
    }
    // Every datagram that has come, with where it came from.
    std::vector<QNetworkDatagram> Received() {
        std::vector<QNetworkDatagram> got;
        while (socket.hasPendingDatagrams())
            got.push_back(socket.receiveDatagram());
        return got;
    }
    std::vector<QByteArray> Replies() {
        std::vector<QByteArray> texts;
        for (const QNetworkDatagram &d : Received())
            texts.push_back(d.data());
        return texts;
    }
};

// The keyer.net messages said since the fixture started.
std::vector<QString> *netMessages = nullptr;
QtMessageHandler earlierHandler = nullptr;

void Collect(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (netMessages && context.category && QByteArrayView(context.category) == "keyer.net") {
        netMessages->push_back(message);
        return;
    }
    earlierHandler(type, context, message);
}

class NetKeyerOnLoopback : public ::testing::Test {
  protected:
    RecordingTarget target;
    NetKeyer keyer{target, ParseContext{"/dev/ttyUSB0"}};
    Endpoint v4, v6;
    std::vector<QString> said;

    void SetUp() override {
        netMessages = &said;
        earlierHandler = qInstallMessageHandler(Collect);
        // Ports of the system's choosing: other tests and keyers may be
        // listening on 6789 on this machine.
        const QStringList failed = keyer.Listen({{QHostAddress(QHostAddress::LocalHost), 0},
                                                 {QHostAddress(QHostAddress::LocalHostIPv6), 0}});
        ASSERT_TRUE(failed.isEmpty()) << failed.join(u'\n').toStdString();
        const auto listening = keyer.Listening();
        ASSERT_EQ(listening.size(), 2u);
        v4 = listening[0];
        v6 = listening[1];
        said.clear();
    }
    void TearDown() override {
        qInstallMessageHandler(earlierHandler);
        netMessages = nullptr;
    }

    // Sends and waits until the target has been asked `count` things in all.
    void SendAndTake(Client &client, const QByteArray &datagram, std::size_t count,
                     const Endpoint *to = nullptr) {
        client.Send(datagram, to ? *to : v4);
        ASSERT_TRUE(PumpUntil([&] { return target.calls.size() >= count; }))
            << "the target was asked " << target.calls.size() << " things, not " << count;
    }
    // Sends, and runs the loop until it has read everything sent before,
    // by a request after it that the target sees.
    void SendAndSettle(Client &client, const QByteArray &datagram) {
        client.Send(datagram, v4);
        const std::size_t before = target.calls.size();
        client.Send(Esc("g33"), v4);
        ASSERT_TRUE(PumpUntil([&] {
            return target.calls.size() > before && target.calls.back() == "volume 33";
        })) << "the request after it did not come";
        target.calls.pop_back();
    }
    bool Said(const QString &part) const {
        return std::any_of(said.begin(), said.end(),
                           [&](const QString &m) { return m.contains(part); });
    }
};

TEST_F(NetKeyerOnLoopback, EachRequestReachesTheTargetAsItCame) {
    struct Sent {
        QByteArray datagram;
        std::string call;
    };
    const std::vector<Sent> table = {
        {"CQ TEST", "queue CQ TEST"},
        {"CQ+DE-K~TU", "queue CQ + DE - K ~ TU"},
        {"ПРИВЕТ", "queue \xcf\xd0\xc8\xc2\xc5\xd2"},
        {Esc("225"), "speed 25"},
        {Esc("3600"), "tone 600"},
        {Esc("30"), "tone 0"},
        {Esc("g80"), "volume 80"},
        {Esc("7-20"), "weighting -20"},
        {Esc("fn"), "sound off"},
        {Esc("fp"), "sound on"},
        {Esc("a1"), "ptt on"},
        {Esc("a0"), "ptt off"},
        {Esc("d70"), "ptt lead 50"},
        {Esc("c3"), "tune 3"},
        {Esc("4"), "abort"},
        {Esc("0"), "reset"},
        {Esc("5"), "exit"},
    };
    Client logger;
    for (const Sent &s : table) {
        SCOPED_TRACE(s.call);
        const std::size_t before = target.calls.size();
        SendAndTake(logger, s.datagram, before + 1);
        ASSERT_EQ(target.calls.size(), before + 1);
        EXPECT_EQ(target.calls.back(), s.call);
    }
    // Taken and doing nothing; ignored; each said where it is not taken.
    for (const QByteArray &nothing :
         {QByteArray(Esc("8ttyUSB0")), QByteArray(Esc("b1")), QByteArray(Esc("e3")),
          QByteArray(Esc("6")), QByteArray(Esc("8ttyS0")), QByteArray(Esc("261")),
          QByteArray(Esc("x"))}) {
        SendAndSettle(logger, nothing);
    }
    EXPECT_EQ(target.calls.size(), table.size()) << target.calls.back();
    EXPECT_TRUE(Said("ttyS0"));
    EXPECT_TRUE(Said("61"));
    EXPECT_TRUE(Said("«x»"));
}

TEST_F(NetKeyerOnLoopback, RepliesComeOnlyOnceTheTextIsKeyedToTheirSender) {
    Client logger, other;
    SendAndSettle(logger, Esc("hQSO 1"));
    SendAndTake(other, "CQ^", 1);
    SendAndTake(logger, "DE UA3ABC", 2);
    ASSERT_EQ(target.queued.size(), 2u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(logger.Replies().empty()) << "nothing is answered before it is keyed";
    EXPECT_TRUE(other.Replies().empty());

    keyer.TextKeyed(target.queued[0].id);
    // The `h` reply goes to the one who asked for it, the echo to the
    // caret text's sender, each from the port they sent to.
    std::vector<QNetworkDatagram> toLogger, toOther;
    ASSERT_TRUE(PumpUntil([&] {
        for (auto &d : logger.Received())
            toLogger.push_back(d);
        for (auto &d : other.Received())
            toOther.push_back(d);
        return toLogger.size() + toOther.size() >= 2;
    }));
    ASSERT_EQ(toLogger.size(), 1u);
    ASSERT_EQ(toOther.size(), 1u);
    EXPECT_EQ(toLogger[0].data(), "hQSO 1\r\n");
    EXPECT_EQ(toOther[0].data(), "CQ\r\n");
    EXPECT_EQ(toOther[0].senderPort(), v4.port);

    // The second text owes nothing: the `h` was the first text's.
    keyer.TextKeyed(target.queued[1].id);
    QCoreApplication::processEvents();
    EXPECT_TRUE(logger.Replies().empty());
    EXPECT_EQ(keyer.Queued(), 0);
}

TEST_F(NetKeyerOnLoopback, KeyedUpToATextAnswersEveryTextBeforeItInOrder) {
    Client logger;
    SendAndSettle(logger, Esc("hFIRST"));
    SendAndTake(logger, "A^", 1);
    SendAndTake(logger, "B^", 2);
    keyer.TextKeyed(target.queued[1].id);
    std::vector<QByteArray> replies;
    ASSERT_TRUE(PumpUntil([&] {
        for (auto &r : logger.Replies())
            replies.push_back(r);
        return replies.size() >= 3;
    }));
    EXPECT_EQ(replies, (std::vector<QByteArray>{"hFIRST\r\n", "A\r\n", "B\r\n"}));
}

TEST_F(NetKeyerOnLoopback, AnAbortAnswersWhatIsOwedWithBreakAndNothingLater) {
    Client logger;
    SendAndTake(logger, "CQ^", 1);
    SendAndSettle(logger, Esc("hX"));
    SendAndTake(logger, "DE", 2);
    SendAndTake(logger, Esc("4"), 3);
    EXPECT_EQ(target.calls.back(), "abort");
    std::vector<QByteArray> replies;
    ASSERT_TRUE(PumpUntil([&] {
        for (auto &r : logger.Replies())
            replies.push_back(r);
        return replies.size() >= 2;
    }));
    EXPECT_EQ(replies, (std::vector<QByteArray>{"break\r\n", "break\r\n"}));
    EXPECT_EQ(keyer.Queued(), 0);
    // The target's word about a text that was aborted answers nothing.
    keyer.TextKeyed(target.queued[1].id);
    SendAndSettle(logger, "");
    EXPECT_TRUE(logger.Replies().empty());
}

TEST_F(NetKeyerOnLoopback, InWordModeAnAbortIsIgnoredUntilAReset) {
    Client logger;
    SendAndTake(logger, "CQ^", 1);
    SendAndSettle(logger, Esc("6"));
    SendAndSettle(logger, Esc("4"));
    EXPECT_EQ(target.calls.size(), 1u) << target.calls.back();
    EXPECT_TRUE(logger.Replies().empty()) << "the text still owes its echo";
    keyer.TextKeyed(target.queued[0].id);
    ASSERT_TRUE(PumpUntil([&] { return logger.socket.hasPendingDatagrams(); }));
    EXPECT_EQ(logger.Replies(), (std::vector<QByteArray>{"CQ\r\n"}));

    SendAndTake(logger, Esc("0"), 2);
    SendAndTake(logger, Esc("4"), 3);
    EXPECT_EQ(target.calls.back(), "abort");
}

TEST_F(NetKeyerOnLoopback, AResetForgetsWhatIsOwedWithoutAWord) {
    Client logger;
    SendAndSettle(logger, Esc("hX"));
    SendAndTake(logger, "CQ^", 1);
    SendAndTake(logger, Esc("0"), 2);
    EXPECT_EQ(keyer.Queued(), 0);
    keyer.TextKeyed(target.queued[0].id);
    SendAndTake(logger, "DE", 3);
    keyer.TextKeyed(target.queued[1].id);
    SendAndSettle(logger, "");
    EXPECT_TRUE(logger.Replies().empty()) << "neither the echo nor the `h` reply is sent";
}

TEST_F(NetKeyerOnLoopback, TheQueueHolds16KiBAndAnAbortOrResetIsAlwaysTaken) {
    Client logger;
    const QByteArray text(200, 'E');
    // 81 texts of 200 bytes fill 16,200 of 16,384 bytes; the 82nd is refused.
    for (int i = 0; i < 90; ++i)
        logger.Send(text, v4);
    SendAndSettle(logger, "");
    EXPECT_EQ(target.queued.size(), 81u);
    EXPECT_EQ(keyer.Queued(), 81 * 200);
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const QString &m) { return m.contains(QStringLiteral("очередь")); }),
              9);
    // What fits in the room left is still taken.
    SendAndTake(logger, QByteArray(184, 'T'), 82);
    EXPECT_EQ(keyer.Queued(), NetKeyer::QueueLimit);
    SendAndTake(logger, Esc("4"), 83);
    EXPECT_EQ(target.calls.back(), "abort");
    EXPECT_EQ(keyer.Queued(), 0);
    SendAndTake(logger, text, 84);
    // Keyed texts make room again.
    for (int i = 0; i < 81; ++i)
        logger.Send(text, v4);
    SendAndSettle(logger, "");
    keyer.TextKeyed(target.queued.back().id);
    SendAndTake(logger, text, target.calls.size() + 1);
    EXPECT_EQ(keyer.Queued(), 200);
}

TEST_F(NetKeyerOnLoopback, OversizeEmptyAndZeroBytesChangeNothingElse) {
    Client logger;
    SendAndTake(logger, QByteArray(5000, 'A'), 1);
    EXPECT_EQ(target.queued.back().text,
              (KeyedText{{TextPiece::Kind::Characters, QByteArray(256, 'A')}}));
    EXPECT_TRUE(Said(QStringLiteral("5000")));
    SendAndSettle(logger, "");
    SendAndSettle(logger, QByteArray(3, '\0'));
    SendAndSettle(logger, QByteArray(1, '\x1b'));
    SendAndTake(logger, QByteArray("AB\0CD", 5), 2);
    EXPECT_EQ(target.calls.back(), "queue AB");
    SendAndTake(logger, Esc("225") + QByteArray(1, '\0'), 3);
    EXPECT_EQ(target.calls.back(), "speed 25");
    EXPECT_EQ(target.calls.size(), 3u);
}

TEST_F(NetKeyerOnLoopback, ASenderThatHasGoneLosesItsAnswerAndNothingElse) {
    auto gone = std::make_unique<Client>();
    SendAndTake(*gone, "CQ^", 1);
    SendAndTake(*gone, "DE^", 2);
    gone.reset();
    // Its answers go to a closed port; the system may say so on the
    // keyer's socket.
    keyer.TextKeyed(target.queued[0].id);
    Client logger;
    SendAndTake(logger, Esc("4"), 3);
    SendAndTake(logger, "TU^", 4);
    keyer.TextKeyed(target.queued[2].id);
    ASSERT_TRUE(PumpUntil([&] { return logger.socket.hasPendingDatagrams(); }));
    EXPECT_EQ(logger.Replies(), (std::vector<QByteArray>{"TU\r\n"}));
    Client logger6{QHostAddress(QHostAddress::LocalHostIPv6)};
    SendAndTake(logger6, "73", 5, &v6);
    EXPECT_EQ(target.calls.back(), "queue 73");
}

TEST_F(NetKeyerOnLoopback, TheIPv6LoopbackIsListenedOnAndAnsweredFrom) {
    Client logger{QHostAddress(QHostAddress::LocalHostIPv6)};
    SendAndTake(logger, "CQ^", 1, &v6);
    keyer.TextKeyed(target.queued[0].id);
    std::vector<QNetworkDatagram> got;
    ASSERT_TRUE(PumpUntil([&] {
        got = logger.Received();
        return !got.empty();
    }));
    EXPECT_EQ(got[0].data(), "CQ\r\n");
    EXPECT_EQ(got[0].senderAddress(), QHostAddress(QHostAddress::LocalHostIPv6));
    EXPECT_EQ(got[0].senderPort(), v6.port);
}

// Ten thousand datagrams as fast as the loopback takes them, texts keyed
// at once, settings, garbage and all: whatever of them the system
// delivers is taken one by one, nothing but what they ask reaches the
// target, and the keyer answers afterwards as before.
TEST_F(NetKeyerOnLoopback, AFloodIsTakenOneByOneAndChangesNothingItDidNotAsk) {
    target.keysAtOnce = &keyer;
    const std::vector<QByteArray> kinds = {
        "PARIS ",  Esc("230"),           "",        QByteArray(3, 0), Esc("2999"),
        Esc(""),   QByteArray(300, 'E'), Esc("zz"), "QRZ?^",          Esc("8/etc/passwd"),
        Esc("hX"), "\xcf\xd0\xc8",
    };
    constexpr int Count = 10000;
    Client flood;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < Count; ++i) {
        flood.Send(kinds[std::size_t(i) % kinds.size()], v4);
        // The keyer shares this thread: it reads between bursts, as fast
        // as a sender beside it would find it reading.
        if (i % 64 == 63) QCoreApplication::processEvents();
    }
    // The system drops what the keyer's socket has no room for, and a
    // request sent into the flood may be lost with it: the logger sends
    // its own until it is heard, as a logger resends one unanswered.
    Client logger;
    const std::string heard = "volume 33";
    bool settled = false;
    for (int tries = 0; tries < 30 && !settled; ++tries) {
        logger.Send(Esc("g33"), v4);
        settled =
            PumpUntil([&] { return !target.calls.empty() && target.calls.back() == heard; }, 1000);
    }
    ASSERT_TRUE(settled) << "the keyer no longer takes requests";
    const qint64 ms = t.elapsed();
    // Bounded: a hang, not a speed, fails here.
    EXPECT_LT(ms, 30000);
    std::erase(target.calls, heard);
    const std::size_t taken = target.calls.size();
    EXPECT_LE(taken, std::size_t(Count));
    EXPECT_GT(taken, 0u);
    for (const std::string &call : target.calls) {
        ASSERT_TRUE(call == "queue PARIS " || call == "speed 30" || call == "queue QRZ?" ||
                    call == "queue " + std::string(256, 'E') || call == "queue \xcf\xd0\xc8")
            << call;
    }
    EXPECT_EQ(keyer.Queued(), 0);
    std::printf("flood: %zu of %d datagrams reached the target's calls in %lld ms\n", taken, Count,
                static_cast<long long>(ms));
    // Whatever it was answered, the flood's own socket had its replies;
    // the logger after it is answered on its own.
    logger.Send("TU^", v4);
    ASSERT_TRUE(PumpUntil([&] { return target.calls.back() == "queue TU"; }));
    ASSERT_TRUE(PumpUntil([&] { return logger.socket.hasPendingDatagrams(); }));
    EXPECT_EQ(logger.Replies(), (std::vector<QByteArray>{"TU\r\n"}));
}

TEST_F(NetKeyerOnLoopback, ASecondKeyerOnTheSamePortIsRefused) {
    RecordingTarget other;
    NetKeyer second{other, ParseContext{}};
    const QStringList failed = second.Listen({v4});
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(Shown(v4))) << failed[0].toStdString();
    EXPECT_TRUE(second.Listening().empty());
}

TEST(NetListening, AddressesAndPortsFromTheCommandLine) {
    const QHostAddress loop4(QHostAddress::LocalHost), loop6(QHostAddress::LocalHostIPv6);
    struct Case {
        std::string name;
        QStringList listen;
        std::optional<QString> port;
        std::vector<Endpoint> endpoints;
    };
    const std::vector<Case> cases = {
        {"nothing: the loopbacks", {}, std::nullopt, {{loop4, 6789}, {loop6, 6789}}},
        {"a port: the loopbacks on it", {}, "7000", {{loop4, 7000}, {loop6, 7000}}},
        {"an address alone",
         {"192.168.1.10"},
         std::nullopt,
         {{QHostAddress("192.168.1.10"), 6789}}},
        {"an address with its port",
         {"192.168.1.10:7001"},
         std::nullopt,
         {{QHostAddress("192.168.1.10"), 7001}}},
        {"--port for those without one",
         {"10.0.0.1", "10.0.0.2:7002"},
         "7000",
         {{QHostAddress("10.0.0.1"), 7000}, {QHostAddress("10.0.0.2"), 7002}}},
        {"IPv6 bracketed with a port", {"[::1]:7003"}, std::nullopt, {{loop6, 7003}}},
        {"IPv6 bracketed without", {"[fe80::1]"}, std::nullopt, {{QHostAddress("fe80::1"), 6789}}},
        {"IPv6 bare", {"::1"}, std::nullopt, {{loop6, 6789}}},
        {"every address",
         {"0.0.0.0", "::"},
         std::nullopt,
         {{QHostAddress("0.0.0.0"), 6789}, {QHostAddress("::"), 6789}}},
        {"named twice, listened on once",
         {"127.0.0.1", "127.0.0.1:6789"},
         std::nullopt,
         {{loop4, 6789}}},
        {"highest port", {"127.0.0.1:65535"}, std::nullopt, {{loop4, 65535}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = ParseListening(c.listen, c.port);
        ASSERT_TRUE(std::holds_alternative<std::vector<Endpoint>>(parsed))
            << std::get<QString>(parsed).toStdString();
        EXPECT_EQ(std::get<std::vector<Endpoint>>(parsed), c.endpoints);
    }

    struct Bad {
        QStringList listen;
        std::optional<QString> port;
        QString named; // what the message names
    };
    const std::vector<Bad> bad = {
        {{"localhost"}, std::nullopt, "localhost"},
        {{"radio.local:6789"}, std::nullopt, "radio.local"},
        {{""}, std::nullopt, "--listen"},
        {{"1.2.3.4:"}, std::nullopt, "--listen"},
        {{"1.2.3.4:0"}, std::nullopt, "«0»"},
        {{"1.2.3.4:65536"}, std::nullopt, "65536"},
        {{"1.2.3.4:x"}, std::nullopt, "«x»"},
        {{"1.2.3.4:+80"}, std::nullopt, "+80"},
        {{"[::1"}, std::nullopt, "[::1"},
        {{"[::1]7000"}, std::nullopt, "[::1]7000"},
        {{"[1.2.3.4]:80"}, std::nullopt, "[1.2.3.4]:80"},
        {{"127.0.0.1", "nonsense"}, std::nullopt, "nonsense"},
        {{}, "0", "--port"},
        {{}, "70000", "70000"},
        {{}, " 7000", "--port"},
        {{}, "", "--port"},
        {{"127.0.0.1"}, "x", "--port"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.named.toStdString());
        const auto parsed = ParseListening(b.listen, b.port);
        ASSERT_TRUE(std::holds_alternative<QString>(parsed));
        EXPECT_TRUE(std::get<QString>(parsed).contains(b.named))
            << std::get<QString>(parsed).toStdString();
    }
}

} // namespace
