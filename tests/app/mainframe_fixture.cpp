#include "mainframe_fixture.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

CPtyPair::CPtyPair()
{
    char szName[128] = {};
    termios tio{};
    cfmakeraw(&tio);
    if (openpty(&m_fdMaster, &m_fdSlave, szName, &tio, nullptr) == 0)
        m_strSlave = szName;
}

CPtyPair::~CPtyPair()
{
    CloseMaster();
    if (m_fdSlave >= 0)
        ::close(m_fdSlave);
}

void CPtyPair::CloseMaster()
{
    if (m_fdMaster >= 0)
        ::close(m_fdMaster);
    m_fdMaster = -1;
}

std::string CPtyPair::ReadMaster(int nMs)
{
    std::string str;
    pollfd pfd{m_fdMaster, POLLIN, 0};
    while (::poll(&pfd, 1, str.empty() ? nMs : 20) > 0 && (pfd.revents & POLLIN)) {
        char buf[4096];
        const ssize_t n = ::read(m_fdMaster, buf, sizeof buf);
        if (n <= 0)
            break;
        str.append(buf, static_cast<size_t>(n));
    }
    return str;
}

void CPtyPair::WriteMaster(const std::string &str)
{
    size_t nDone = 0;
    while (nDone < str.size()) {
        const ssize_t n = ::write(m_fdMaster, str.data() + nDone, str.size() - nDone);
        if (n <= 0)
            break;
        nDone += static_cast<size_t>(n);
    }
}

CMainFrameFixture::CMainFrameFixture(const std::string &strIni, bool bTestMenu) : m_bTestMenu(bTestMenu)
{
    if (!strIni.empty()) {
        QFile file(QString::fromStdString(IniPath()));
        file.open(QIODevice::WriteOnly);
        file.write(strIni.data(), static_cast<qint64>(strIni.size()));
    }
    SetMessageBoxHook([this](const CMessageBoxRequest &request) {
        m_boxes.push_back(request);
        return m_nBoxAnswer;
    });
    m_pFrame = std::make_unique<CMainFrame>(m_clock, m_bTestMenu, Dir() + "/tolvane");
}

CMainFrameFixture::~CMainFrameFixture()
{
    Destroy();
    SetMessageBoxHook({});
}

void CMainFrameFixture::Create()
{
    m_pFrame->OnCreate();
}

void CMainFrameFixture::Destroy()
{
    if (m_pFrame) {
        m_pFrame->close();
        m_pFrame.reset();
    }
}

std::string CMainFrameFixture::IniPath() const
{
    return m_dir.path().toStdString() + "/tolvane.ini";
}

std::string CMainFrameFixture::ReadIni() const
{
    QFile file(QString::fromStdString(IniPath()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}
