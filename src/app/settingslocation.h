#pragma once
// The file-system questions around the settings file, answered per platform.

#include <string>

// Creates the folder of strPath and any missing folders above it.
void CreateParentFolders(const std::string &strPath);
