#pragma once

// The file-open dialog: a data record in the familiar shape over Qt's QFileDialog.
// - Choosing a file does not change the working directory.
// - The filter string lists description|pattern pairs ("(All Files(*.*)|*.*|"); each pair is one
//   file type shown by its description alone. The pattern "*.*" matches every file, also names
//   without a dot.
// - The one test hook is the chooser (SetFileOpenChooser): it stands in for the user's choice.

#include "platform/window/tresid.h"

#include <functional>
#include <string>
#include <vector>

class TWindow;

struct FileFilter {
    std::string description;
    std::string pattern;  // ';'-separated patterns as written
};

// Splits "desc|pattern|desc|pattern|" into its pairs; a trailing lone description is dropped.
std::vector<FileFilter> ParseFilterString(const std::string& filter);

// The pattern list Qt's name filter is given for pattern: "*.*" (every file) becomes "*", other
// patterns stay; the original's ";" between several becomes Qt's space.
std::string QtPatternsFor(const std::string& pattern);

struct TOpenSaveData {
    TOpenSaveData(unsigned flags, std::string filter, std::string initialDir = {},
                  std::string defExt = {});

    unsigned Flags = 0;       // OFN_FILEMUSTEXIST, OFN_PATHMUSTEXIST, OFN_HIDEREADONLY
    std::string Filter;       // description|pattern pairs
    std::string InitialDir;   // empty: the dialog's default (the working directory)
    std::string DefExt;       // default extension; "*" or empty: none
    std::string FileName;     // the chosen file's full path (bytes) after IDOK
    long Error = 0;           // the dialog's error code when it failed; 0 otherwise
};

// What the chooser gave back.
struct FileOpenOutcome {
    enum class Kind { Chosen, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    std::string path;  // Chosen: the full path (bytes)
    long error = 0;    // Failed: the error code
};

class TFileOpenDialog {
public:
    TFileOpenDialog(TWindow* parent, TOpenSaveData& data);

    // Runs the dialog modally over the parent. IDOK: data.FileName holds the chosen file, Error 0.
    // IDCANCEL: nothing chosen; data.Error holds the error code when the dialog failed, 0 when the
    // user cancelled. IDNOANSWER when a pending quit request ended it.
    int Execute();

private:
    TWindow* m_parent;
    TOpenSaveData& m_data;
};

// The folder chooser: a QFileDialog for a folder, the desktop's own where it has one, opened at
// data.InitialDir (the working directory when empty) and run in the framework's modal loop, so
// that Qt's own one is fitted into the screen. The chooser hook below answers it as it answers
// the file-open dialog; the data it is handed has OFN_PICKFOLDERS set.
class TFolderDialog {
public:
    TFolderDialog(TWindow* parent, TOpenSaveData& data);

    // IDOK: data.FileName holds the chosen folder (no trailing '/', except for "/" itself).
    // IDCANCEL: nothing chosen; data.Error holds the hook's error code, or 0.
    // IDNOANSWER: a request to end the program closed it.
    int Execute();

private:
    TWindow* m_parent;
    TOpenSaveData& m_data;
};

// Test hook: while set, TFileOpenDialog::Execute and TFolderDialog::Execute ask chooser instead
// of showing Qt's dialogs.
using FileOpenChooser = std::function<FileOpenOutcome(const TOpenSaveData&)>;
void SetFileOpenChooser(FileOpenChooser chooser);
