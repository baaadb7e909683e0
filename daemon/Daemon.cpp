// SPDX-License-Identifier: GPL-3.0-or-later
#include "daemon/Daemon.h"

#include <cstdio>
#include <cstdlib>

#include <sys/epoll.h>
#include <unistd.h>

#include <QCoreApplication>

#include "core/Keyer.h"
#include "net/NetKeyer.h"
#include "platform/linux/CanberraSound.h"
#include "platform/linux/PulseTone.h"
#include "platform/linux/TermiosSerial.h"

namespace daemon_keyer {
namespace {

using namespace platform::linux_backend;

// Nothing but the keying waits on this thread: a short room keeps a
// request's first key-down within a few milliseconds of its datagram.
constexpr MonoNs DaemonRoom = 5 * NsPerMs;

void Say(const QString &text) {
    std::fputs(QStringLiteral("morse-keyer: %1\n").arg(text).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// The events waiting (requests, timers), between a send's elements.
class DaemonPump final : public platform::Pump {
  public:
    explicit DaemonPump(KeyingSchedule &schedule) : schedule_(schedule) {}
    void HandleEvents() override { QCoreApplication::processEvents(); }
    void CharacterStarts() override { schedule_.CharacterStarts(); }
    void CharacterEnds() override { schedule_.CharacterEnds(); }

  private:
    KeyingSchedule &schedule_;
};

// What the keyer would show in a box is said on standard error.
class Telling final : public keyer::NoView {
  public:
    void ShowPortStatus(const QString &text) override { status = text; }
    QString status;
};

// One descriptor readable whenever any socket has a request waiting.
class AnySocket {
  public:
    explicit AnySocket(const std::vector<int> &fds) : fd_(::epoll_create1(EPOLL_CLOEXEC)) {
        for (const int s : fds) {
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.fd = s;
            ::epoll_ctl(fd_, EPOLL_CTL_ADD, s, &e);
        }
    }
    ~AnySocket() { ::close(fd_); }
    AnySocket(const AnySocket &) = delete;
    AnySocket &operator=(const AnySocket &) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

} // namespace

int RunDaemon(const DaemonRun &run) {
    GoBeforeOrdinaryWork();
    // The order matters: the port goes before the schedule that switches
    // its lines, and that before the sound it feeds.
    PulseTone pulse;
    SwitchedSound sound(pulse);
    KeyingSchedule schedule(sound, DaemonRoom);
    DaemonPump pump(schedule);
    CanberraSound systemSound(schedule);
    TermiosSerial serial(schedule);
    ToldTone tone(serial);
    const platform::Keying keying{tone, schedule, pump, systemSound, serial};
    Telling telling;
    keyer::Keyer keyer(keying, &telling);
    keyer.SetStartValues();
    keyer.OpenCom1();
    if (!keyer.port().IsOpen()) {
        Say(telling.status);
        return EXIT_FAILURE;
    }
    struct Closing {
        keyer::Keyer &keyer;
        KeyingSchedule &schedule;
        ~Closing() {
            schedule.StopNow();
            schedule.SendEnds();
            keyer.CloseCom1();
        }
    } closing{keyer, schedule};

    DaemonKeyer target(keyer, keying, tone, schedule, sound, run.start);
    const char *device = std::getenv("MORSE_KEYER_COM1");
    net::NetKeyer network(target, net::ParseContext{QByteArray(device ? device : "")});
    target.WhenKeyed([&network](net::TextId id) { network.TextKeyed(id); });
    target.WhenExit([] { QCoreApplication::exit(0); });
    for (const QString &failed : network.Listen(run.listen))
        Say(QStringLiteral("не принимает запросы на %1").arg(failed));
    if (network.Listening().empty()) {
        Say(QStringLiteral("ни одного адреса для запросов: работа невозможна"));
        return EXIT_FAILURE;
    }
    AnySocket requests(network.Descriptors());
    // While an element is keyed the requests are read on: an abort ends it.
    schedule.WakeOn(requests.fd(), [] { QCoreApplication::processEvents(); });
    Say(QStringLiteral("ключ на %1 (ключ %2, PTT %3), %4 слов в минуту")
            .arg(QString::fromLocal8Bit(device ? device : "COM1"),
                 run.start.keyLines.dtr ? QStringLiteral("DTR") : QStringLiteral("RTS"),
                 !run.start.pttLine                          ? QStringLiteral("нет")
                 : *run.start.pttLine == platform::Line::Dtr ? QStringLiteral("DTR")
                                                             : QStringLiteral("RTS"))
            .arg(run.start.wpm));
    const int status = QCoreApplication::exec();
    schedule.WakeOn(-1, nullptr);
    return status;
}

} // namespace daemon_keyer
