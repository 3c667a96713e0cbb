#pragma once
// The port's configuration in termios terms, kept free of any device so it can be checked alone.

#include "platform/dcb.h"

#include <cstdint>
#include <termios.h>

constexpr int RATE_INVALID = 0;  // the configuration cannot be expressed (rate 0, data bits outside 5..8)
constexpr int RATE_STANDARD = 1; // the speed is set in tio
constexpr int RATE_CUSTOM = 2;   // the speed needs the custom-rate path; tio keeps its speed

// Raw 8-bit line discipline with the framing and flow control of dcb, on top of tio.
int BuildTermios(const DCB &dcb, termios &tio);
// Overwrites the fields of dcb that termios carries; the speed only when it is a standard one.
void ReadTermios(const termios &tio, DCB &dcb);
// The speed constant of a standard rate; B0 when there is none.
speed_t StandardSpeed(uint32_t nRate);
uint32_t RateOfSpeed(speed_t nSpeed); // 0 when unknown
