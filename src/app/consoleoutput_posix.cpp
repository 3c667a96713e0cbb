/*
 * Reports success by returning 1, without opening or changing anything.
 */
#include "app/consoleoutput.h"

int OpenConsoleOutput()
{
    return 1;
}
