#pragma once

// JobEndNote: how the last job or undo ended, in a small window centred over the main window. It
// asks nothing and takes no focus: the user may read it, press "Show Results" or leave it; the next job's end
// replaces its text. The status lines keep the job's final counts next to it.

#include <QDialog>

#include <functional>
#include <string>

class QLabel;

namespace pelrin {

// Control ids of the note's widgets, for tests and scripts.
inline constexpr int ID_NoteText = 401;
inline constexpr int ID_NoteResults = 402;
inline constexpr int ID_NoteShowResults = 403;
inline constexpr int ID_NoteClose = 404;

// The note's title after a job and after an undo.
inline constexpr char kJobNoteTitle[] = "Job finished";
inline constexpr char kUndoNoteTitle[] = "Undo finished";

// "Done: N renamed, M not renamed, K skipped; see results.txt", with ", F folders not searched"
// before the semicolon when there are any, and " (J without a question)" after the skipped count
// when "Skip all remaining questions" passed over J files. "Stopped" in place of "Done" for a job
// that could not run to its end, with ", E not examined" when the user stopped it before E files.
std::string JobEndText(bool stopped, int renamed, int notRenamed, int skipped, int notSearched,
                       int skippedUnasked = 0, int notExamined = 0);

// The end of an undo: "Done: N renamed back, M not renamed back; see results.txt", and when some
// could not be renamed back, that the job stays offered as partly undone. An undo the user stopped
// before L renames reads "Stopped: ..., L not looked at; ..." and stays offered as well.
std::string UndoEndText(int renamedBack, int notRenamedBack, int notLookedAt = 0);

class JobEndNote final : public QDialog {
    Q_OBJECT

public:
    // showResults runs when "Show Results" is pressed.
    JobEndNote(QWidget* parent, std::function<void()> showResults);

    // Shows text and the results file's path under title, over the parent window, without taking
    // the focus.
    void Tell(const std::string& text, const std::string& resultsPath,
              const char* title = kJobNoteTitle);

private:
    QLabel* m_text = nullptr;     // children of the dialog
    QLabel* m_results = nullptr;
};

} // namespace pelrin
