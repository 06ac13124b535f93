// The renaming job (the Start command) and the main window's engine steps, which hand over to the
// renaming core with the program-wide job state.

#include "app/pictureoption.h"
#include "app/picturepanel.h"
#include "app/renamingjob.h"
#include "app/tdlg1.h"
#include "app/tdlg2.h"
#include "app/twndw.h"
#include "engine/renamer.h"
#include "engine/resultsfile.h"
#include "platform/window/controls.h"
#include "platform/window/messagebox.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace pelrin {

namespace {

constexpr int kDirectoryDialog = 1;

// How long the picture of a finished job stays up.
std::chrono::milliseconds picturePause{3000};

// The process's working directory, of any length. False with the system's reason when it cannot
// be read (it was removed, or a directory above it cannot be searched).
bool ReadWorkingDirectory(std::string* dir, std::string* reason)
{
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            buffer.resize(std::strlen(buffer.c_str()));
            *dir = std::move(buffer);
            return true;
        }
        if (errno != ERANGE) {
            *reason = std::strerror(errno);
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

void ShowError(TWindow* owner, const std::string& text)
{
    MessageBox(owner, text, "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

void SetPicturePauseForTesting(std::chrono::milliseconds pause)
{
    picturePause = pause;
}

// One renaming job: the directory dialog, the results file, the walk with its questions, the
// counts on the status lines and the closing picture.
void TWndw::GetDirAndDo()
{
    job.nrenamed = 0;
    job.nexamined = 0;

    // Read before the dialog, so that the results file goes where the job was started.
    std::string workingDir;
    std::string reason;
    if (!ReadWorkingDirectory(&workingDir, &reason)) {
        ShowError(this, "The working directory cannot be read: " + reason +
                            "\nThere is no place for the results file, so nothing is renamed.");
        return;
    }

    {
        TDlg1 dialog(this, TResId(kDirectoryDialog));
        // Cancel ends the job here; so does a dialog torn down by a request to end the program.
        if (dialog.Execute() != IDOK)
            return;
    }

    // From the first confirmed job on, later jobs are started from the File menu.
    Butt[0]->Show(SW_HIDE);
    // The walk handles no events: show the window without the dialog's image and the button now.
    UpdateWindow();

    ResultsFile results;
    if (!results.Create(workingDir, &reason)) {
        if (results.InUse()) {
            ShowError(this, "results.txt is in use by another job: " + results.Path() +
                                "\nNothing has been renamed.");
        } else {
            ShowError(this, "The results file " + results.Path() + " cannot be created: " +
                                reason + "\nNothing has been renamed.");
        }
        return;
    }
    job.fo = &results;
    DialogConflictQuestion question(*this);
    Renamer renamer(job, question);
    renamer.ScanDirectoryTree(job.TopDir);
    job.fo = nullptr;
    const bool closed = results.Close(&reason);
    if (renamer.Stopped()) {
        ShowError(this, "The job was stopped because the results file " + results.Path() +
                            " cannot be written: " + renamer.StopReason() +
                            "\nNo further file was renamed; " + std::to_string(job.nrenamed) +
                            " files were renamed before the stop.");
    } else if (!closed) {
        ShowError(this, "The results file " + results.Path() +
                            " could not be written completely: " + reason +
                            "\nThe files have been renamed, but the list of what was done is "
                            "incomplete.");
    }

    ShowPic();
    // A plain pause: nothing is handled while the picture is up.
    if (!piccode[kNoPictures])
        PauseWithPicture(picturePause);
    ClosePic();
}

bool TWndw::ScanDirectoryTree(const std::string& szPath)
{
    DialogConflictQuestion question(*this);
    Renamer renamer(job, question);
    return renamer.ScanDirectoryTree(szPath);
}

bool TWndw::HaveFile(const std::string& dir)
{
    DialogConflictQuestion question(*this);
    Renamer renamer(job, question);
    return renamer.HaveFile(dir);
}

bool TWndw::CheckMatch(const std::string& found)
{
    DialogConflictQuestion question(*this);
    return Renamer(job, question).CheckMatch(found);
}

} // namespace pelrin
