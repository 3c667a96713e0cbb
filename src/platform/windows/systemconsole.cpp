#include "platform/systemconsole.h"

// Windows has no serial kernel console; a Wine prefix's COM link to one is not looked into.
bool IsSystemConsole(const std::string &, const std::string &)
{
    return false;
}
