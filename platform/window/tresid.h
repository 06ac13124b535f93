#pragma once

// Resource ids and the constants that the window framework's callers pass around: dialog results,
// check states, show commands, message-box flags, file-dialog flags and the one raster operation.

#include <cstdint>

// An integer resource id (dialog template, menu, bitmap or icon). Converts from int, so that both
// TResId(20) and a plain 20 can be passed where a resource is named.
class TResId {
public:
    constexpr TResId(int id = 0) : m_id(id) {}
    constexpr int Id() const { return m_id; }
    constexpr operator int() const { return m_id; }

private:
    int m_id;
};

// Results of a modal dialog (TDialog::Execute) and of a message box. IDNOANSWER is what a modal
// loop gives back when it was torn down by a pending quit request instead of being answered: it is
// neither OK nor Cancel, so callers can tell the two apart.
inline constexpr int IDNOANSWER = 0;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Check states of check boxes and radio buttons.
inline constexpr unsigned BF_UNCHECKED = 0;
inline constexpr unsigned BF_CHECKED = 1;

// Show commands for TWindow::Show.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNORMAL = 1;

// Message-box flags: one OK button is all there is; the exclamation flag adds the warning icon.
inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x0030;

// File-open dialog flags (TOpenSaveData::Flags).
inline constexpr unsigned OFN_HIDEREADONLY = 0x0004;
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x0800;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;
// A folder is chosen, not a file (TFolderDialog).
inline constexpr unsigned OFN_PICKFOLDERS = 0x01000000;

// The one raster operation of TDC::BitBlt: copy the source pixels as they are.
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
