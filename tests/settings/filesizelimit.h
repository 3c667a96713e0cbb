#pragma once
// A file size limit for the write-failure tests: it binds root as well, and a write
// beyond it fails with EFBIG (the signal that would end the process is ignored meanwhile).

#include <csignal>
#include <cstddef>
#include <sys/resource.h>

class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(size_t nBytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_bSet = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        rlimit small = m_saved;
        small.rlim_cur = static_cast<rlim_t>(nBytes);
        m_bSet = m_bSet && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~CFileSizeLimit()
    {
        if (m_bSet)
            setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    CFileSizeLimit(const CFileSizeLimit &) = delete;
    CFileSizeLimit &operator=(const CFileSizeLimit &) = delete;
    bool IsSet() const { return m_bSet; }

private:
    rlimit m_saved = {};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_bSet = false;
};
