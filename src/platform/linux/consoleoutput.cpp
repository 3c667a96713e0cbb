/*
 * Opening console output needs no work here, so it reports success.
 */
#include "platform/consoleoutput.h"

int OpenConsoleOutput()
{
    return 1;
}
