// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/Termios2Settings.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace platform::linux_backend {

namespace {

// Translates a serial line's settings between PortSettings and the kernel's termios2. Reading
// fetches the termios2 and decodes its flags. Writing fetches it too, lets Encode replace only
// speed, data bits, parity and stop bits, then sets it back, so the other terminal modes survive.
std::uint8_t DataBits(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

Parity ParityOf(tcflag_t cflag) {
    if (!(cflag & PARENB)) return Parity::None;
    const bool odd = cflag & PARODD;
    if (cflag & CMSPAR) return odd ? Parity::Mark : Parity::Space;
    return odd ? Parity::Odd : Parity::Even;
}

StopBits StopBitsOf(tcflag_t cflag) {
    if (!(cflag & CSTOPB)) return StopBits::One;
    // The line sends one and a half stop bits with five data bits.
    return (cflag & CSIZE) == CS5 ? StopBits::OneAndHalf : StopBits::Two;
}

bool Encode(const PortSettings &dcb, termios2 &t) {
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // Indexed by the Parity value, so the order must match the enum: None, Odd, Even, Mark, Space.
    static constexpr tcflag_t kParities[] = {0, PARENB | PARODD, PARENB, PARENB | PARODD | CMSPAR,
                                             PARENB | CMSPAR};
    const bool fiveBits = dcb.ByteSize == 5;
    // Keeps both table indexes in range. CSTOPB means one and a half stop bits with five data bits
    // and two otherwise, so the other pairings are refused.
    if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > Parity::Space ||
        dcb.StopBits > StopBits::Two || (dcb.StopBits == StopBits::OneAndHalf && !fiveBits) ||
        (dcb.StopBits == StopBits::Two && fiveBits)) {
        return false;
    }
    tcflag_t c = t.c_cflag;
    // Parity bits are rewritten only for another parity: odd or stick
    // selection may sit unused beside a disabled parity and is kept then.
    if (ParityOf(c) != dcb.Parity) {
        c &= ~(PARENB | PARODD | CMSPAR);
        c |= kParities[std::size_t(dcb.Parity)];
    }
    c &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | CSTOPB);
    // BOTHER makes the kernel use the numeric speeds set below; the shifted copy does so for
    // input. Eight data bits pick kSizes[3], CS8.
    c |= BOTHER | (BOTHER << IBSHIFT) | kSizes[dcb.ByteSize - 5];
    if (dcb.StopBits != StopBits::One) c |= CSTOPB;
    t.c_cflag = c;
    t.c_ispeed = t.c_ospeed = dcb.BaudRate;
    return true;
}

} // namespace

bool ReadLineSettings(int fd, PortSettings &dcb) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    // Only the output speed is reported, even if input differs.
    dcb.BaudRate = t.c_ospeed;
    dcb.ByteSize = DataBits(t.c_cflag);
    dcb.Parity = ParityOf(t.c_cflag);
    dcb.StopBits = StopBitsOf(t.c_cflag);
    return true;
}

bool WriteLineSettings(int fd, const PortSettings &dcb) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    // Refused settings return before the port is changed.
    if (!Encode(dcb, t)) return false;
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

} // namespace platform::linux_backend
