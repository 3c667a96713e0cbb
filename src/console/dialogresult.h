#pragma once
// What a modal dialog or message box ends with. The values are those of Windows' IDOK and
// IDCANCEL; the names differ, since <windows.h> defines those as macros.

namespace DialogResult {
inline constexpr int Ok = 1;     // IDOK
inline constexpr int Cancel = 2; // IDCANCEL
} // namespace DialogResult
