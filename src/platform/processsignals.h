#pragma once
// How the process as a whole takes the signals the system may send it; set once, first
// thing in main.

// A file size limit (ulimit -f) sends SIGXFSZ to a write that crosses it, which ends
// the program by default; ignored, the write fails with EFBIG and is reported like a
// full disk. Nothing to do where the system has no such signal.
void IgnoreFileSizeSignal();
