#pragma once
// The simulator's end of the link: a new pseudo-terminal or an existing tty, both
// raw, as plain descriptors. Nothing here knows the protocol.

#include <string>
#include <string_view>

// Owns one descriptor; closes it when destroyed or reset.
class CFd
{
public:
    CFd() = default;
    explicit CFd(int nFd) : m_nFd(nFd) {}
    ~CFd() { Reset(); }
    CFd(CFd &&other) noexcept : m_nFd(other.Release()) {}
    CFd &operator=(CFd &&other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    CFd(const CFd &) = delete;
    CFd &operator=(const CFd &) = delete;

    int Get() const { return m_nFd; }
    bool IsOpen() const { return m_nFd >= 0; }
    int Release()
    {
        int nFd = m_nFd;
        m_nFd = -1;
        return nFd;
    }
    void Reset(int nFd = -1);

private:
    int m_nFd = -1;
};

// Line settings of a real tty: "57600,n,8,1" (baud, parity n/e/o/m/s, data bits 5..8,
// stop bits 1 or 2; blanks around fields allowed).
struct CLineSettings
{
    int m_nBaud = 57600;
    char m_chParity = 'n';
    int m_nDataBits = 8;
    int m_nStopBits = 1;
};

// 1 / 0; strError says which field is wrong.
int ParseLineSettings(std::string_view strText, CLineSettings &settings, std::string &strError);

// errno in words, with a hint where the usual cause is known.
std::string ErrnoText(int nErr);

// A new pseudo-terminal: master non-blocking, slave in raw mode and kept open by the
// caller so the PC side may close and reopen it without hanging up the master.
int OpenPty(CFd &master, CFd &slave, std::string &strSlavePath, std::string &strError);

// An existing tty, non-blocking, raw, with the given line settings and no flow control.
int OpenTty(const std::string &strPath, const CLineSettings &settings, CFd &fd, std::string &strError);
