#pragma once
// The receive notifier's one wait, written for each platform: it sleeps until the stop,
// the port's wake event or the device, serving the device meanwhile (bytes into the
// port's queue, the rest of a background write out). No time limit, no polling.

class CSerialPort;
class CWakeEvent;

constexpr int WAIT_STOP = 0;
constexpr int WAIT_EVENT = 1;
constexpr int WAIT_FAILED = 2;

int WaitForPortEvents(CWakeEvent &evStop, CSerialPort &port);
