/*
 * Builds the one-line summaries of a finished job or undo and the note window that shows them.
 * JobEndText and UndoEndText turn counts into text. JobEndNote builds its two labels and two
 * buttons once, and Tell then swaps in the title, text and results path, resizes, positions and
 * shows it. Close only hides the note, so the same window and labels serve every later Tell.
 */
#include "app/jobnote.h"

#include "platform/window/dialogunits.h"
#include "platform/window/fitscreen.h"
#include "platform/window/text.h"
#include "platform/window/twindow.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelrin {

std::string JobEndText(bool stopped, int renamed, int notRenamed, int skipped, int notSearched,
                       int skippedUnasked, int notExamined)
{
    // Example: JobEndText(false, 3, 1, 2, 0, 1, 0) gives "Done: 3 renamed, 1 not renamed, 2
    // skipped (1 without a question); see results.txt".
    std::string text = std::string(stopped ? "Stopped: " : "Done: ") + std::to_string(renamed) +
                       " renamed, " + std::to_string(notRenamed) + " not renamed, " +
                       std::to_string(skipped) + " skipped";
    // Files passed over after "Skip all remaining questions" are among the skipped ones.
    if (skippedUnasked > 0)
        text += " (" + std::to_string(skippedUnasked) + " without a question)";
    // Only the folder count switches between singular and plural wording.
    if (notSearched > 0)
        text += ", " + std::to_string(notSearched) +
                (notSearched == 1 ? " folder not searched" : " folders not searched");
    if (notExamined > 0)
        text += ", " + std::to_string(notExamined) + " not examined";
    return text + "; see results.txt";
}

std::string UndoEndText(int renamedBack, int notRenamedBack, int notLookedAt)
{
    // Only notLookedAt chooses "Stopped"; an undo with files not renamed back but none left
    // unvisited still reads "Done".
    std::string text = std::string(notLookedAt > 0 ? "Stopped: " : "Done: ") +
                       std::to_string(renamedBack) + " renamed back, " +
                       std::to_string(notRenamedBack) + " not renamed back";
    if (notLookedAt > 0)
        text += ", " + std::to_string(notLookedAt) + " not looked at";
    text += "; see results.txt";
    // Example: UndoEndText(4, 1) gives "Done: 4 renamed back, 1 not renamed back; see results.txt"
    // followed by the partly-undone line on a second line.
    if (notRenamedBack > 0 || notLookedAt > 0)
        text += "\nThe job stays offered as partly undone: free the names and undo again.";
    return text;
}

JobEndNote::JobEndNote(QWidget* parent, std::function<void()> showResults) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kJobNoteTitle));
    setFont(DialogFont());
    setModal(false);
    // It stands over the main window and leaves the keyboard there.
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    // Plain text, so names holding "<" or "&" show as they are and are not read as markup.
    m_text->setTextFormat(Qt::PlainText);
    SetControlId(*m_text, ID_NoteText);
    m_results = new QLabel(this);
    m_results->setWordWrap(true);
    m_results->setTextFormat(Qt::PlainText);
    // Selectable, so the path can be copied.
    m_results->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetControlId(*m_results, ID_NoteResults);

    auto* show = new QPushButton(QStringLiteral("Show &Results"), this);
    SetControlId(*show, ID_NoteShowResults);
    // With autoDefault off and Close as the default, Enter presses Close and not Show Results.
    show->setAutoDefault(false);
    // The callback is moved into the lambda; an empty function makes the button do nothing.
    connect(show, &QPushButton::clicked, this, [showResults = std::move(showResults)] {
        if (showResults)
            showResults();
    });
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    SetControlId(*close, ID_NoteClose);
    close->setDefault(true);
    // Hide, not delete: Tell shows the same dialog again after the next job.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(show);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_results);
    layout->addLayout(buttons);
    // Wide enough for the line of counts, narrow enough for a small screen.
    setMinimumWidth(440);
    setMaximumWidth(560);
}

void JobEndNote::Tell(const std::string& text, const std::string& resultsPath, const char* title)
{
    setWindowTitle(QString::fromLatin1(title));
    m_text->setText(QString::fromStdString(text));
    // The path's bytes are decoded as file names are, so a name that is not valid UTF-8 still
    // reads as the file system has it.
    const QString path = QFile::decodeName(QByteArray::fromStdString(resultsPath));
    // A long folder breaks anywhere rather than widening the note past the screen.
    m_results->setText(path);
    m_results->setToolTip(path);
    m_results->setAccessibleName(path);
    // Resized to the new text before centring, so the position is worked out from the current
    // size.
    adjustSize();
    // Centred over the main window, where the eye is when the job ends, and inside the screen.
    if (QWidget* owner = parentWidget())
        CentreOver(*this, *owner);
    else
        FitInsideScreen(*this);
    // show followed by raise puts the note above the main window, while WA_ShowWithoutActivating
    // leaves the focus where it was.
    show();
    raise();
}

} // namespace pelrin
