#pragma once
// A failure as the operating system reported it: its code and the numbering the code
// belongs to (errno values on Linux, GetLastError codes on Windows). Carried as this type
// rather than a bare int, so that a Win32 code is never read or printed as an errno value.

enum class PlatformErrorKind
{
    None,    // no failure
    Errno,   // an errno value
    Win32,   // a Win32 error code
    Network, // a network port's own code (NET_* of platform/tcpsocket.h)
};

struct PlatformError
{
    PlatformErrorKind kind = PlatformErrorKind::None;
    int nCode = 0;

    // A code of the system this program was built for; 0 is no failure.
    static PlatformError FromSystem(int nCode);

    bool IsError() const { return kind != PlatformErrorKind::None; }
    explicit operator bool() const { return IsError(); }
    // Whether this is the system's code nSystemCode (one of the SYSERR_* constants).
    bool Is(int nSystemCode) const { return IsError() && *this == FromSystem(nSystemCode); }
    bool operator==(const PlatformError &) const = default;
};
