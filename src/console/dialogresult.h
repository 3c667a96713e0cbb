#pragma once
// What a modal dialog or message box ends with. The values are those of Windows' IDOK,
// IDCANCEL, IDYES and IDNO; the names differ, since <windows.h> defines those as macros.

namespace DialogResult {
inline constexpr int Ok = 1;     // IDOK
inline constexpr int Cancel = 2; // IDCANCEL
inline constexpr int Yes = 6;    // IDYES
inline constexpr int No = 7;     // IDNO
} // namespace DialogResult
