/*
 * Looks up the program's user texts by number in one constant map.
 */
#include "engine/stringtable.h"

#include <map>

namespace {

const std::map<int, std::string> &Table()
{
    // Built on the first call; C++ runs this initialisation once even when threads race for it.
    static const std::map<int, std::string> table = {
        {IDR_MAINFRAME, "Device Configuration"},
        {IDS_APP_TITLE, "Tolvane"},
        {AFX_IDS_IDLEMESSAGE, "Ready"},
        {IDS_SETTINGS, "Settings"},
        {IDS_OPEN_FAILED, "Failed to open file!"},
        {IDS_NO_CONNECTION, "None connection to device !"},
        {IDS_BAD_SIZE_ANSWER, "Incorrect answer from device to OSD configuration request."},
        {IDS_CANT_OPEN_COM, "Can't open Com%d !"},
        {IDS_INVALID_CONFIG, "Invalid programconfiguration in %s"},
        {IDS_TESTMENU, "Testmenu"},
        {IDS_COMM_ERRORS, "Communication errors arised !"},
    };
    return table;
}

} // namespace

std::string LoadText(int nId)
{
    const auto it = Table().find(nId);
    // The caller gets its own copy, with %d and %s still to be filled in.
    return it == Table().end() ? std::string() : it->second;
}
