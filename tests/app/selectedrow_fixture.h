#pragma once
// Where the simulated device's menu shows its selection in the console.

#include "console/deviceconfigdlg.h"

#include <cstdint>

// The simulator's selection colour (the cells' back colour).
constexpr int32_t SELECT_BACK = 85 | (85 << 8) | (255 << 16);

// The first row whose cells show the selection colour, or -1.
inline int SelectedRow(CDeviceConfigDlg *pDlg)
{
    for (unsigned r = 0; r < pDlg->Grid().m_nRows; ++r)
        for (unsigned c = 0; c < pDlg->Grid().m_nCols; ++c)
            if (pDlg->Grid().ViewCell(r, c).crBack == SELECT_BACK)
                return static_cast<int>(r);
    return -1;
}
