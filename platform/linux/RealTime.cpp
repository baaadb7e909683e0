// SPDX-License-Identifier: GPL-3.0-or-later
// Real time for the threads that keep the keying's moments: the kernel call
// where the user may make it (root, an rtprio limit), else the desktop's way,
// rtkit on the system bus, which every desktop with a sound server runs. An
// ordinary user is refused the kernel call on every stock desktop.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/linux/MonotonicWait.h"

namespace platform::linux_backend {

namespace {

Q_LOGGING_CATEGORY(realTime, "keyer.timing", QtWarningMsg)

const QString RtkitService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString RtkitPath = QStringLiteral("/org/freedesktop/RealtimeKit1");

// An answer comes in milliseconds; a bus that takes longer than this has no
// rtkit worth waiting for, and the thread asking has keying to do.
constexpr int AskMs = 2000;

QDBusMessage AskRtkit(const QString &interface, const QString &method,
                      const QList<QVariant> &arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(RtkitService, RtkitPath, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::systemBus().call(call, QDBus::Block, AskMs);
}

// One of rtkit's limits, or `otherwise` when it does not say.
qlonglong RtkitLimit(const char *name, qlonglong otherwise) {
    const QDBusMessage reply =
        AskRtkit(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {RtkitService, QString::fromLatin1(name)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return otherwise;
    bool ok = false;
    const qlonglong value =
        qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toLongLong(&ok);
    return ok ? value : otherwise;
}

// rtkit lends real time only to a process that bounds its real-time threads'
// time without a blocking call, and only up to its own priority limit.
std::optional<int> RtkitPriority(int wanted) {
    static const std::optional<int> most = []() -> std::optional<int> {
        if (!QDBusConnection::systemBus().isConnected()) return std::nullopt;
        const qlonglong rttime = RtkitLimit("RTTimeUSecMax", 200'000);
        // A thread past the soft limit gets SIGXCPU, which drops the key
        // lines before the program ends; past the hard one, SIGKILL.
        const rlimit limit{rlim_t(rttime / 2), rlim_t(rttime)};
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0) return std::nullopt;
        return int(RtkitLimit("MaxRealtimePriority", 20));
    }();
    if (!most) return std::nullopt;
    return std::min(wanted, *most);
}

// Refused once, refused for good: nobody is asked again.
std::atomic<bool> refused{false};

void SayOnce(const QString &why) {
    static std::once_flag said;
    std::call_once(said, [&] {
        qCWarning(realTime,
                  "no real time for the key lines and the tone (%s): on a busy machine their "
                  "moments may come milliseconds late; an rtkit daemon on the system bus, or an "
                  "rtprio limit for the user, grants it",
                  qPrintable(why));
    });
}

bool AskRtkitFor(int priority, QString &why) {
    const std::optional<int> allowed = RtkitPriority(priority);
    if (!allowed) {
        why = QStringLiteral("no system bus, or the real-time time limit could not be set");
        return false;
    }
    const QDBusMessage reply =
        AskRtkit(RtkitService, QStringLiteral("MakeThreadRealtime"),
                 {QVariant::fromValue(quint64(gettid())), QVariant::fromValue(quint32(*allowed))});
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    why = QStringLiteral("rtkit: %1").arg(reply.errorMessage());
    return false;
}

// rtkit's lowest nice level for a client, unless it says another.
constexpr int HighNice = -15;

} // namespace

void GoBeforeOrdinaryWork() {
    const pid_t thread = gettid();
    if (setpriority(PRIO_PROCESS, id_t(thread), HighNice) == 0) return;
    if (!QDBusConnection::systemBus().isConnected()) return;
    const int nice = std::max(HighNice, int(RtkitLimit("MinNiceLevel", HighNice)));
    AskRtkit(RtkitService, QStringLiteral("MakeThreadHighPriority"),
             {QVariant::fromValue(quint64(thread)), QVariant::fromValue(qint32(nice))});
}

bool RunAheadOfOrdinaryWork(int rank) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + rank;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0)
        return true;
    if (refused.load()) return false;
    QString why;
    if (AskRtkitFor(param.sched_priority, why)) return true;
    refused.store(true);
    SayOnce(why);
    return false;
}

} // namespace platform::linux_backend
