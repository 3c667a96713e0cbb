#pragma once
// The status bar's account of the link: which port, which device, which line settings.

#include <string>

// "Com1 → /dev/ttyUSB0 · 57600 8N1 · RTS/CTS" in UTF-8, from the port number, its device,
// the line-settings text ("57600,N,8,1") and the handshake code 0..3.
std::string LinkStateText(int nPortNumber, const std::string &strDevice, const std::string &strLineSettings,
                          int nHandshake);

// What a handshake code means, in the words of the settings dialog's "Line" page.
const char *HandshakeName(int nHandshake);

// What the driver took when it differs from the settings (line-settings texts and
// handshake codes as above): "8N2 \u2014 the driver does not take parity E"; empty when
// it took them all.
std::string DriverTakenText(const std::string &strWanted, int nWantedHandshake, const std::string &strTaken,
                            int nTakenHandshake);
