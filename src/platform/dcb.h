#pragma once
// The port's configuration record. Field names follow the serial driver model the
// program was designed on, so the settings rules read the same on every backend.

#include <cstdint>

// The constants of the record's fields, spelled so that no <windows.h> macro rewrites them;
// the values are the driver model's, named in the comment beside each group.
namespace Parity { // NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY
inline constexpr uint8_t NoParity = 0, Odd = 1, Even = 2, Mark = 3, Space = 4;
}
namespace StopBits { // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
inline constexpr uint8_t One = 0, OnePointFive = 1, Two = 2;
}
namespace DtrControl { // DTR_CONTROL_DISABLE, _ENABLE, _HANDSHAKE
inline constexpr uint32_t Disable = 0, Enable = 1, Handshake = 2;
}
namespace RtsControl { // RTS_CONTROL_DISABLE, _ENABLE, _HANDSHAKE, _TOGGLE
inline constexpr uint32_t Disable = 0, Enable = 1, Handshake = 2, Toggle = 3;
}
// Event mask bit: a wait ends when the event character has been received.
namespace EventMask { // EV_RXFLAG
inline constexpr uint32_t RxFlag = 0x0002;
}

struct DCB
{
    uint32_t DCBlength = 28;
    uint32_t BaudRate = 9600;
    uint32_t fBinary = 1;
    uint32_t fParity = 0;
    uint32_t fOutxCtsFlow = 0;
    uint32_t fOutxDsrFlow = 0;
    uint32_t fDtrControl = DtrControl::Disable;
    uint32_t fDsrSensitivity = 0;
    uint32_t fTXContinueOnXoff = 0;
    uint32_t fOutX = 0;
    uint32_t fInX = 0;
    uint32_t fErrorChar = 0;
    uint32_t fNull = 0;
    uint32_t fRtsControl = RtsControl::Disable;
    uint32_t fAbortOnError = 0;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 8;
    uint8_t Parity = Parity::NoParity;
    uint8_t StopBits = StopBits::One;
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = '\n';

    bool operator==(const DCB &) const = default;
};
