#pragma once
// Where the settings file lives, and the six settings read from it at start and
// written back at the end. The values themselves stay with their owners (the port
// object and the main window); these functions work on references to them.

#include "platform/settingslocation.h"
#include "settings/profilefile.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CSerialPort;

// The console's letter size: what the file may hold and the dialog accepts.
inline constexpr unsigned LETTER_SIZE_MIN = 8;
inline constexpr unsigned LETTER_SIZE_MAX = 30;

// The baud rates the "Line" page accepts; a rate from the file outside them is not used.
inline constexpr unsigned BAUD_RATE_MIN = 50;
inline constexpr unsigned BAUD_RATE_MAX = 12000000;
inline constexpr unsigned BAUD_RATE_DEFAULT = 57600;

// The program directory: the path up to and including its last '/', looked for from
// the second character on; empty when there is none.
std::string GetExeDirectory(const std::string &strProgramPath);

// What the six settings are read into and written from.
struct CSettingValues
{
    CSerialPort &port;
    int &bLogAddInfos;
    int &bLogOnScreen;
    int &nLetterSize;
    std::string *pstrLineNote = nullptr; // why the file's line settings were not used as they stood
};

// One setting of the file: where it lives, the text taken when its key is missing, how
// that text is put in force and how the value in force is written.
struct CSettingKey
{
    const char *pszSection;
    const char *pszKey;
    const char *pszDefault;
    void (*apply)(const std::string &strText, CSettingValues &values);
    std::string (*format)(const CSettingValues &values);
};

// The six, in the order they are read and written.
std::span<const CSettingKey> SettingKeys();

// Reads the keys of SettingKeys() in this order.// Reads the keys of SETTING_KEYS in this order. A key
// present with an empty value stops the reading: that key and the later ones keep their values, and the
// result is 0. 1 otherwise. A baud rate outside BAUD_RATE_MIN..BAUD_RATE_MAX gives way to BAUD_RATE_DEFAULT,
// and *pstrLineNote (when given) says so; it is emptied otherwise.
int LoadSettings(const std::string &strIniPath, CSerialPort &port, int &bLogAddInfos, int &bLogOnScreen,
                 int &nLetterSize, std::string *pstrLineNote = nullptr);

// Writes the six keys in the same order, in one write of the file: either all of them
// reach it or the file keeps what it held. 1, or 0 with the reason (naming the file or
// its folder) in *pstrReason when given. Creates the settings folder when it is missing.
//
// With pAtStart, a key whose value the run did not change, and whose text in the file
// changed since the start, keeps what the file holds: an edit made in the file while
// the program ran survives. pDevices: the devices chosen in this run, by port number,
// written as "Com<N>" in [Devices]; an empty path removes the key.
// pExtra: further keys, written in the same pass.
struct CSettingsAtStart;
int SaveSettings(const std::string &strIniPath, CSerialPort &port, int bLogAddInfos, int bLogOnScreen,
                 int nLetterSize, std::string *pstrReason = nullptr,
                 const CSettingsAtStart *pAtStart = nullptr,
                 const std::map<int, std::string> *pDevices = nullptr,
                 const std::vector<CProfileEdit> *pExtra = nullptr);

// "Reconnect" in [COM]: 1 when its value begins with 1; a file without it gives 0.
int LoadReconnectSetting(const std::string &strIniPath);
// The key to write at exit, or none: a run that did not change the setting leaves the
// file as it is, so a file without the key keeps having none.
std::vector<CProfileEdit> ReconnectSettingEdit(int bReconnect, int bReconnectAtStart);

// The six keys as the program would write them, and as the file held them, when the
// run began (right after LoadSettings).
struct CSettingsAtStart
{
    std::vector<CProfileEdit> values;
    std::vector<std::optional<std::string>> file; // nullopt: not in the file
};
CSettingsAtStart SettingsAtStart(const std::string &strIniPath, CSerialPort &port, int bLogAddInfos,
                                 int bLogOnScreen, int nLetterSize);

// The device that port number nPortNumber ("Com N") opens: the value of key "Com<N>"
// in the optional section "Devices" (never cut, by-id paths are long), else
// /dev/ttyS<N-1>. The file is read on every call so an edit counts at the next open.
std::string ResolveDevicePath(const std::string &strIniPath, int nPortNumber);
