/*
 * Windows sends no signal for a file-size limit, so nothing needs ignoring.
 */
#include "platform/processsignals.h"

void IgnoreFileSizeSignal() {}
