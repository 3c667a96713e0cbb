/* mingw-w64's <stdlib.h> defines environ as a macro, which would rename the member of
   libtelnet's event union of that name; included first, so it is gone for good. */
#include <stdlib.h>
#undef environ
