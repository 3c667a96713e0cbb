#pragma once
// The file-system questions around the settings file, answered per platform.

#include <string>

// Creates the folder of strPath and any missing folders above it.
void CreateParentFolders(const std::string &strPath);

inline constexpr const char *SETTINGS_FILE_NAME = "tolvane.ini";

// The settings path for a program in strExeDir: strExeDir + "tolvane.ini". When that
// folder is not writable and holds no settings file (an installed program), the file
// lives in $XDG_CONFIG_HOME/tolvane/ instead (default ~/.config/tolvane/).
std::string SettingsFilePath(const std::string &strExeDir);
