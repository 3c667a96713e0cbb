// The settings file and the line-settings text under arbitrary input.
//
// The input is written as tolvane.ini and read; what was read is saved into the same
// file (which keeps the input's other bytes) and read again: the second reading must
// succeed and give back what the first one put in force. Only a UTF-16 file that can't
// be written back unchanged may refuse the saving. The log switches are kept
// as the code of their first character, so only the second round trip is exact for them.
//
// The input is also handed whole to SetLineSettings: a text it takes must read back
// through GetLineSettings unchanged from then on, a text it refuses changes nothing.

#include "fuzzcheck.h"

#include "link/serialport.h"
#include "platform/dcb.h"
#include "settings/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct CValues
{
    int nPortIndex = 0;
    int nHandshake = 0;
    std::string strLine;
    int bLogAddInfos = 1;
    int bLogOnScreen = 0;
    int nLetterSize = 18;

    bool operator==(const CValues &) const = default;
};

// As the main window holds them before it reads the file.
struct CHolder
{
    CHolder()
    {
        DCB dcb = port.GetDcb();
        dcb.BaudRate = 57600;
        port.SetDcb(dcb);
    }
    CValues Values() const
    {
        return {port.GetPortIndex(), port.GetHandshake(), port.GetLineSettings(),
                bLogAddInfos,        bLogOnScreen,        nLetterSize};
    }
    int Load(const std::string &strPath)
    {
        return LoadSettings(strPath, port, bLogAddInfos, bLogOnScreen, nLetterSize);
    }
    int Save(const std::string &strPath)
    {
        return SaveSettings(strPath, port, bLogAddInfos, bLogOnScreen, nLetterSize);
    }

    CSerialPort port;
    int bLogAddInfos = 1;
    int bLogOnScreen = 0;
    int nLetterSize = 18;
};

const std::string &IniPath()
{
    static const std::string strPath = [] {
        // Each save syncs the file: in memory that costs nothing.
        std::string strDir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        strDir += "/tolvane-fuzz-XXXXXX";
        if (!::mkdtemp(strDir.data()))
            std::abort();
        return strDir + "/" + SETTINGS_FILE_NAME;
    }();
    return strPath;
}

void WriteFile(const std::string &strPath, const uint8_t *pData, size_t nSize)
{
    FILE *pFile = std::fopen(strPath.c_str(), "wb");
    FUZZ_CHECK(pFile);
    FUZZ_CHECK(std::fwrite(pData, 1, nSize, pFile) == nSize);
    std::fclose(pFile);
}

// The file keeps the log switches as the first character's code: "%d" of 74 reads as 7.
int FirstDigitOfNumber(int n)
{
    return static_cast<unsigned char>(std::to_string(n)[0]) - '0';
}

void CheckSettingsFile(const uint8_t *pData, size_t nSize)
{
    const std::string &strPath = IniPath();
    WriteFile(strPath, pData, nSize);

    CHolder first;
    first.Load(strPath);
    const CValues v1 = first.Values();
    FUZZ_CHECK(v1.nLetterSize >= 8 && v1.nLetterSize <= 30);
    FUZZ_CHECK(v1.nHandshake >= 0 && v1.nHandshake <= 3);
    // UTF-16 text that can't be written back unchanged is left alone: nothing to read back.
    if (!first.Save(strPath)) {
        const bool bUtf16 =
            nSize >= 2 && ((pData[0] == 0xFF && pData[1] == 0xFE) || (pData[0] == 0xFE && pData[1] == 0xFF));
        FUZZ_CHECK(bUtf16);
        return;
    }

    CHolder second;
    FUZZ_CHECK(second.Load(strPath) == 1);
    const CValues v2 = second.Values();
    FUZZ_CHECK(v2.nPortIndex == v1.nPortIndex);
    FUZZ_CHECK(v2.nHandshake == v1.nHandshake);
    FUZZ_CHECK(v2.strLine == v1.strLine);
    FUZZ_CHECK(v2.nLetterSize == v1.nLetterSize);
    FUZZ_CHECK(v2.bLogAddInfos == FirstDigitOfNumber(v1.bLogAddInfos));
    FUZZ_CHECK(v2.bLogOnScreen == FirstDigitOfNumber(v1.bLogOnScreen));
    FUZZ_CHECK(second.Save(strPath) == 1);

    CHolder third;
    FUZZ_CHECK(third.Load(strPath) == 1);
    FUZZ_CHECK(third.Values() == v2);
}

void CheckLineSettings(const uint8_t *pData, size_t nSize)
{
    const std::string strText(reinterpret_cast<const char *>(pData), nSize);
    CSerialPort port;
    const std::string strBefore = port.GetLineSettings();
    const DCB dcbBefore = port.GetDcb();
    if (!port.SetLineSettings(strText)) {
        FUZZ_CHECK(port.GetDcb() == dcbBefore);
        FUZZ_CHECK(port.GetLineSettings() == strBefore);
        return;
    }
    const std::string strRead = port.GetLineSettings();
    CSerialPort again;
    FUZZ_CHECK(again.SetLineSettings(strRead) == 1);
    FUZZ_CHECK(again.GetLineSettings() == strRead);
    FUZZ_CHECK(again.GetDcb() == port.GetDcb());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    CheckSettingsFile(pData, nSize);
    CheckLineSettings(pData, nSize);
    return 0;
}
