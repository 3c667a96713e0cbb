/*
 * Translates between a DCB and a termios in both directions, touching no descriptor. BuildTermios
 * refuses what it can't express, clears the bits it is about to decide, sets them anew and looks
 * the rate up last. ReadTermios goes the other way and leaves a dcb field alone where termios has
 * no answer for it. Both look rates up in one table, so a rate known in one direction is known in
 * the other.
 */
#include "platform/linux/termiosconfig.h"

namespace {
struct RateEntry
{
    uint32_t nRate;
    speed_t nSpeed;
};

const RateEntry g_rates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};
} // namespace

speed_t StandardSpeed(uint32_t nRate)
{
    for (const RateEntry &e : g_rates)
        if (e.nRate == nRate)
            return e.nSpeed;
    // B0 isn't in the table, so it can stand for "no match"; 250000, for instance, ends here.
    return B0;
}

uint32_t RateOfSpeed(speed_t nSpeed)
{
    for (const RateEntry &e : g_rates)
        if (e.nSpeed == nSpeed)
            return e.nRate;
    return 0;
}

int BuildTermios(const DCB &dcb, termios &tio)
{
    tcflag_t nSize;
    // Both refusals come before the first write to tio, so RATE_INVALID leaves it as it was.
    switch (dcb.ByteSize) {
    case 5:
        nSize = CS5;
        break;
    case 6:
        nSize = CS6;
        break;
    case 7:
        nSize = CS7;
        break;
    case 8:
        nSize = CS8;
        break;
    default:
        return RATE_INVALID;
    }
    // Rate 0 would mean "hang up" to a tty.
    if (dcb.BaudRate == 0)
        return RATE_INVALID;

    // What is set further down is cleared first; otherwise flags already in tio, such as an old
    // PARODD or CRTSCTS, would survive a change of settings.
    tio.c_iflag &=
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL: a missing carrier must not hang the line up.
    tio.c_cflag |= nSize | CREAD | CLOCAL;

    // Mark and space cannot be chosen; they run without parity.
    if (dcb.Parity == Parity::Odd)
        tio.c_cflag |= PARENB | PARODD;
    else if (dcb.Parity == Parity::Even)
        tio.c_cflag |= PARENB;
    if (dcb.fParity && (tio.c_cflag & PARENB))
        tio.c_iflag |= INPCK;
    if (dcb.StopBits == StopBits::Two)
        tio.c_cflag |= CSTOPB;

    if (dcb.fOutX)
        tio.c_iflag |= IXON;
    if (dcb.fInX)
        tio.c_iflag |= IXOFF;
    // A zero character counts as not given, and tio keeps the one it has.
    if (dcb.XonChar)
        tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    if (dcb.XoffChar)
        tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    // The kernel ties CTS watching and RTS driving together; CTS on output is what decides.
    if (dcb.fOutxCtsFlow)
        tio.c_cflag |= CRTSCTS;

    // VMIN 1 keeps a read of 0 bytes meaning "hung up" (no data reads as EAGAIN).
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;

    const speed_t nSpeed = StandardSpeed(dcb.BaudRate);
    // Framing and flow control are already in tio here; RATE_CUSTOM leaves just the speed to the
    // caller.
    if (nSpeed == B0)
        return RATE_CUSTOM;
    cfsetispeed(&tio, nSpeed);
    cfsetospeed(&tio, nSpeed);
    return RATE_STANDARD;
}

void ReadTermios(const termios &tio, DCB &dcb)
{
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        dcb.ByteSize = 5;
        break;
    case CS6:
        dcb.ByteSize = 6;
        break;
    case CS7:
        dcb.ByteSize = 7;
        break;
    default:
        dcb.ByteSize = 8;
        break;
    }
    // With CMSPAR set, PARODD picks mark over space instead of odd over even.
    if (!(tio.c_cflag & PARENB))
        dcb.Parity = Parity::NoParity;
    else if (tio.c_cflag & CMSPAR)
        dcb.Parity = (tio.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
    else
        dcb.Parity = (tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    dcb.StopBits = (tio.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    dcb.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
    dcb.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
    if (tio.c_cflag & CRTSCTS) {
        dcb.fOutxCtsFlow = 1;
        dcb.fRtsControl = RtsControl::Handshake;
    } else {
        // Without CRTSCTS, termios doesn't tell how RTS is driven, so only Handshake, which would
        // contradict the cleared flag, is replaced; other values stay.
        dcb.fOutxCtsFlow = 0;
        if (dcb.fRtsControl == RtsControl::Handshake)
            dcb.fRtsControl = RtsControl::Disable;
    }
    // A rate outside the table gives 0, and BaudRate stays as the caller had it.
    if (const uint32_t nRate = RateOfSpeed(cfgetospeed(&tio)))
        dcb.BaudRate = nRate;
}
