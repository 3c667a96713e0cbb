#pragma once
// Where --help and --version print. A Windows window program has no console of its own:
// it borrows the one of the command prompt that started it, unless its output already
// goes to a file or a pipe. Elsewhere standard output is simply there.

// 1 when standard output can be written to. Standard error, where it is not redirected,
// goes to the same console.
int OpenConsoleOutput();
