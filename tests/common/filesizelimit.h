#pragma once
// A file size limit for the write-failure tests: it binds root as well. The signal it
// sends is the program's to answer (IgnoreFileSizeSignal, as main does), not masked here.

#include <cstddef>
#include <sys/resource.h>

class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(size_t nBytes)
    {
        m_bSet = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        rlimit small = m_saved;
        small.rlim_cur = static_cast<rlim_t>(nBytes);
        m_bSet = m_bSet && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~CFileSizeLimit()
    {
        if (m_bSet)
            setrlimit(RLIMIT_FSIZE, &m_saved);
    }
    CFileSizeLimit(const CFileSizeLimit &) = delete;
    CFileSizeLimit &operator=(const CFileSizeLimit &) = delete;
    bool IsSet() const { return m_bSet; }

private:
    rlimit m_saved = {};
    bool m_bSet = false;
};
