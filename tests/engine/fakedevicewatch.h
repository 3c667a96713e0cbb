#pragma once
// A device watch the test drives: what is at each path, the names the system gives them,
// and a "ready" the test raises by hand.

#include "platform/devicewatch.h"

#include <map>
#include <string>

class CFakeDeviceWatch : public IDeviceWatch
{
public:
    struct CState
    {
        std::map<std::string, std::string> present; // path -> identity ("" none)
        bool bAnnounces = true;
        bool bReady = false;
        std::string strWatched; // empty: not watching
    };
    explicit CFakeDeviceWatch(CState &state) : m_state(state) {}

    PlatformError Watch(const std::string &strPath) override
    {
        m_state.strWatched = strPath;
        return {};
    }
    void Stop() override { m_state.strWatched.clear(); }
    Handle GetHandle() const override { return m_state.strWatched.empty() ? NO_HANDLE : 42; }
    bool TakeChanges() override { return std::exchange(m_state.bReady, false); }
    bool Announces() const override { return m_state.bAnnounces; }
    bool Exists(const std::string &strPath) const override { return m_state.present.count(strPath) != 0; }
    std::string Identity(const std::string &strPath) const override
    {
        const auto it = m_state.present.find(strPath);
        return it == m_state.present.end() ? std::string() : it->second;
    }

private:
    CState &m_state;
};
