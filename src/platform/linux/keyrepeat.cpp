#include "platform/keyrepeat.h"

#include <cstdlib>
#include <xcb/xcb.h>
// xcb/xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace {

// Sends the per-client flags request; with bChange false it only reads them.
int PerClientFlags(void *pConnection, bool bChange, bool bOn)
{
    auto *pConn = static_cast<xcb_connection_t *>(pConnection);
    if (!pConn || xcb_connection_has_error(pConn))
        return -1;
    // Every client announces its use of XKB before its first XKB request.
    xcb_xkb_use_extension_reply_t *pUse = xcb_xkb_use_extension_reply(
        pConn, xcb_xkb_use_extension(pConn, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool bXkb = pUse && pUse->supported;
    std::free(pUse);
    if (!bXkb)
        return -1;
    const uint32_t nFlag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t *pReply = xcb_xkb_per_client_flags_reply(
        pConn,
        xcb_xkb_per_client_flags(pConn, XCB_XKB_ID_USE_CORE_KBD, bChange ? nFlag : 0, bOn ? nFlag : 0, 0, 0,
                                 0),
        nullptr);
    if (!pReply)
        return -1;
    const int nState = !(pReply->supported & nFlag) ? -1 : (pReply->value & nFlag) ? 1 : 0;
    std::free(pReply);
    return nState;
}

} // namespace

int SetDetectableAutoRepeat(void *pXcbConnection, bool bOn)
{
    const int nBefore = PerClientFlags(pXcbConnection, false, false);
    if (nBefore >= 0 && nBefore != int(bOn))
        PerClientFlags(pXcbConnection, true, bOn);
    return nBefore;
}

int GetDetectableAutoRepeat(void *pXcbConnection)
{
    return PerClientFlags(pXcbConnection, false, false);
}
