#pragma once
// The device watch for any path a port may name: the platform's watch for a local device;
// for a network port none, since nothing announces a server's return. A network path is
// always worth a look (only a connection tells whether the server accepts) and names no
// identity, so its owner looks on its retry timer.

#include "platform/devicewatch.h"

#include <memory>
#include <string>

class CPathDeviceWatch : public IDeviceWatch
{
public:
    explicit CPathDeviceWatch(std::unique_ptr<IDeviceWatch> pLocal);

    PlatformError Watch(const std::string &strPath) override;
    void Stop() override;
    Handle GetHandle() const override;
    bool TakeChanges() override;
    bool Announces() const override;
    bool Exists(const std::string &strPath) const override;
    std::string Identity(const std::string &strPath) const override;

private:
    std::unique_ptr<IDeviceWatch> m_pLocal;
    bool m_bNetwork = false; // the watched path is a network port's
};
