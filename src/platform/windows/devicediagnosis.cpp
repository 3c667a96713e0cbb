#include "platform/devicediagnosis.h"

// Windows names neither the holder of a COM port nor a device's owner to a program
// without elevated rights; the port's own text is all there is.
std::string DiagnosePortOpenFailure(const std::string &, const PlatformError &)
{
    return {};
}
