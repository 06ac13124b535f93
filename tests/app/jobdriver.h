#pragma once

// What the tests of whole jobs share: JobDriver answers every modal loop of a job by what it shows
// (the directory dialog, the preview, the conflict questions, message boxes), and the helpers
// that build its answers and check a results file.

#include "app/twndw.h"
#include "platform/window/controls.h"
#include "platform/window/modal.h"
#include "support/windowsupport.h"
#include "platform/window/text.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelrin::test {

inline constexpr char kDirectoryTitle[] = "Address of Parent Directory ";
inline constexpr char kConflictTitle[] = "No name problem";

// The full path of the file that a conflict question is about, read from its text.
inline std::string FileInQuestion(const std::string& question)
{
    const std::string head = "Trying to rename '";
    if (question.rfind(head, 0) == 0)
        return question.substr(head.size(), question.find("'\nbut ") - head.size());
    return question.substr(0, question.find('\n'));
}

// Answers every modal loop of a job as it starts, by what the loop shows: the directory dialog
// gets `directory`, a conflict question the action given for its file, a message box is recorded
// and confirmed (a Yes/No box gets yesNo). Anything else is recorded as unexpected and ended with Escape.
class JobDriver {
public:
    struct Question {
        std::string file, question, prompt, status1, status2;
    };
    struct Box {
        std::string caption, text;
        bool exclamation;
        bool noByDefault = false;   // a Yes/No box whose default button (Enter) is No
    };

    JobDriver()
    {
        SetModalStartHook([this](QWidget& modal) { OnModal(modal); });
    }
    ~JobDriver() { SetModalStartHook({}); }
    JobDriver(const JobDriver&) = delete;
    JobDriver& operator=(const JobDriver&) = delete;

    ModalAction directory;
    ModalAction preview;                          // for the "Preview" window; none: unexpected
    std::map<std::string, ModalAction> answers;  // by the full path of the file in question
    ModalAction anyOtherAnswer;                   // for files not in answers; none: unexpected
    TWndw* window = nullptr;                      // whose status lines a question records
    int yesNo = IDYES;                            // the answer to a Yes/No box
    // The answer to a Yes/No box by its text; when set, it is asked instead of yesNo.
    std::function<int(const std::string& text)> yesNoFor;

    std::vector<std::string> titles;
    std::vector<Question> questions;
    std::vector<Box> boxes;
    std::vector<std::string> unexpected;

private:
    void OnModal(QWidget& modal)
    {
        const std::string title = FromQString(modal.windowTitle());
        titles.push_back(title);
        FailIfStillOpen(modal);
        if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
            boxes.push_back({title, FromQString(box->text()), box->icon() == QMessageBox::Warning,
                             box->button(QMessageBox::No) &&
                                 box->defaultButton() == qobject_cast<QPushButton*>(box->button(QMessageBox::No))});
            if (box->button(QMessageBox::Yes)) {
                const int answer = yesNoFor ? yesNoFor(boxes.back().text) : yesNo;
                box->button(answer == IDYES ? QMessageBox::Yes : QMessageBox::No)->click();
                return;
            }
            ClickControl(modal, IDOK);
            return;
        }
        if (title == kDirectoryTitle && directory) {
            directory(modal);
            return;
        }
        if (title == "Preview" && preview) {
            preview(modal);
            return;
        }
        if (title == kConflictTitle) {
            Question q;
            // The whole texts: a long folder is shortened on screen, never for a screen reader.
            q.question = FromQString(qobject_cast<QLabel*>(Control(modal, 101))->accessibleName());
            q.prompt = FromQString(qobject_cast<QLabel*>(Control(modal, 105))->accessibleName());
            q.file = FileInQuestion(q.question);
            if (window) {
                q.status1 = window->StatusText[0]->GetText();
                q.status2 = window->StatusText[1]->GetText();
            }
            questions.push_back(q);
            const auto answer = answers.find(q.file);
            if (answer != answers.end()) {
                answer->second(modal);
                return;
            }
            if (anyOtherAnswer) {
                anyOtherAnswer(modal);
                return;
            }
        }
        unexpected.push_back(title);
        PressKey(modal, Qt::Key_Escape);
    }
};

// Types dir into the directory dialog's entry, in place of the folder it offers, ticks boxes and
// presses its default button.
inline ModalAction ChooseTypes(const std::string& dir, std::vector<int> boxes)
{
    ModalAction clear = [](QWidget& modal) {
        if (auto* entry = qobject_cast<QLineEdit*>(Control(modal, 102)))
            entry->clear();
    };
    std::vector<ModalAction> steps{clear, Type(102, dir)};
    for (int id : boxes)
        steps.push_back(Click(id));
    steps.push_back(Click(IDOK));
    return Sequence(steps);
}

inline ModalAction ProvideName(const std::string& name)
{
    return Sequence({Click(102), Type(104, name), Click(IDOK)});
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline std::string IsNow(const std::string& from, const std::string& to)
{
    return "'" + from + "' is now '" + to + "'";
}

inline std::string IsStill(const std::string& path)
{
    return "'" + path + "' is still '" + path + "'";
}

// Compares a results file with the lines it must hold, in any order: the walk lists each
// directory in the file system's order. A renamed file may come up again under its new name
// (the listing is streamed) and then adds one "is still" line after its "is now" line; nothing
// else may be there. Returns "" when the file matches, otherwise what is wrong; *rechecks counts
// the extra lines.
inline std::string CheckResults(const std::string& text, std::vector<std::string> expected,
                         int* rechecks)
{
    std::multiset<std::string> missing(expected.begin(), expected.end());
    std::set<std::string> mayRecheck;
    *rechecks = 0;
    for (const std::string& line : Lines(text)) {
        if (auto it = missing.find(line); it != missing.end()) {
            missing.erase(it);
            const std::string marker = "' is now '";
            if (const std::size_t at = line.find(marker); at != std::string::npos) {
                const std::string to = line.substr(at + marker.size(),
                                                   line.size() - at - marker.size() - 1);
                mayRecheck.insert(IsStill(to));
            }
            continue;
        }
        if (mayRecheck.erase(line) == 1) {
            ++*rechecks;
            continue;
        }
        return "unexpected line: " + line;
    }
    if (!missing.empty())
        return "missing line: " + *missing.begin();
    return {};
}

} // namespace pelrin::test
