/*
 * Builds a main window over a temporary folder: the settings text is written first, the
 * message-box hook installed next, and the frame constructed last, on real or manual time.
 * Construction stops short of OnCreate, so a test can still adjust the frame before calling
 * Create.
 */
#include "mainframe_fixture.h"

#include <QDir>
#include <QFile>

CMainFrameFixture::CMainFrameFixture(const std::string &strIni, bool bTestMenu, const QString &strDirName,
                                     FixtureTime time)
    : m_dir(QDir::tempPath() + "/" + (strDirName.isEmpty() ? QStringLiteral("tolvane-test-") : strDirName) +
            "XXXXXX"),
      m_bTestMenu(bTestMenu)
{
    if (!strIni.empty()) {
        QFile file(QString::fromStdString(IniPath()));
        file.open(QIODevice::WriteOnly);
        file.write(strIni.data(), static_cast<qint64>(strIni.size()));
    }
    // The answer is read when a box is raised, so a test can change m_nBoxAnswer between boxes.
    SetMessageBoxHook([this](const CMessageBoxRequest &request) {
        m_boxes.push_back(request);
        return m_nBoxAnswer;
    });
    if (time == FixtureTime::Manual)
        m_pFrame =
            std::make_unique<CMainFrame>(m_manualClock, m_manualClock, m_bTestMenu, Dir() + "/tolvane");
    else
        m_pFrame = std::make_unique<CMainFrame>(m_clock, m_timers, m_bTestMenu, Dir() + "/tolvane");
    // Whatever the host's console is, no test device is it unless the test says so.
    m_pFrame->m_fnIsSystemConsole = [](const std::string &) { return false; };
}

CMainFrameFixture::~CMainFrameFixture()
{
    // The frame closes while the hook is still set, so a box raised on closing is recorded. The
    // hook captures this and must not outlive the fixture.
    Destroy();
    SetMessageBoxHook({});
}

void CMainFrameFixture::Create()
{
    m_pFrame->OnCreate();
}

void CMainFrameFixture::Destroy()
{
    // A test may destroy the frame early; the destructor's second call then does nothing.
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
