#pragma once
// What the link engine needs of the port: one write, one read, the state.
// CSerialPort implements it; engine tests hand in a small fake.

#include <string>

// The port's states.
constexpr int PORT_CLOSED = 0;
constexpr int PORT_OPEN = 1;
constexpr int PORT_ERROR = 2;

class ISerialLink
{
public:
    virtual ~ISerialLink() = default;
    virtual int WriteText(const std::string &strText) = 0; // 1 / 0
    virtual std::string ReadText() = 0;                    // at most 79 bytes, empty when nothing
    virtual int GetState() const = 0;                      // PORT_CLOSED, PORT_OPEN, PORT_ERROR
    // What the port holds, in one piece as large as it has (up to a bound of the port's),
    // zero bytes dropped as by ReadText; empty when nothing. The engine reads with this.
    virtual std::string ReadAvailable() { return ReadText(); }
};
