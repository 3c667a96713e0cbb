#pragma once
// The tool-bar pictures (23 x 16, one per button) and the program icon, drawn in code
// so they stay crisp at any scale and need no image plug-in.

#include <QIcon>

enum class ToolImage
{
    Exit,
    Settings,
    ClearScreen,
    DeviceConfiguration,
    About,
};

QIcon ToolBarIcon(ToolImage image);
// Painted from ProgramIconShapes.
QIcon ProgramIcon();
