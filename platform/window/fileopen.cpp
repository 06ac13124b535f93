#include "platform/window/fileopen.h"

#include "platform/window/modal.h"
#include "platform/window/text.h"
#include "platform/window/twindow.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>

namespace {

FileOpenChooser& Chooser()
{
    static FileOpenChooser chooser;
    return chooser;
}

// The filters as Qt's name filters: "description (patterns)", shown by description alone.
QStringList NameFilters(const std::string& filter)
{
    QStringList filters;
    for (const FileFilter& pair : ParseFilterString(filter))
        filters << ToQString(pair.description) + QStringLiteral(" (") + ToQString(QtPatternsFor(pair.pattern)) + QStringLiteral(")");
    return filters;
}

// Runs dialog in the framework's modal loop (so that it is fitted into the screen and the tests'
// hooks see it) and gives what was chosen; torn tells whether a request to end the program ended
// it without an answer.
FileOpenOutcome RunFileDialog(QFileDialog& dialog, bool* torn)
{
    bool answered = false;
    QEventLoop* running = nullptr;
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&] {
        answered = true;
        if (running)
            running->exit();
    });
    RunModalLoop(dialog, [&](QEventLoop* loop) { running = loop; });
    *torn = !answered;
    const QStringList files = dialog.selectedFiles();
    if (!answered || dialog.result() != QDialog::Accepted || files.isEmpty())
        return {};
    return {FileOpenOutcome::Kind::Chosen, FromQString(files.first()), 0};
}

// Runs Qt's own file dialog (the same on every desktop) over parent.
FileOpenOutcome AskUser(TWindow* parent, const TOpenSaveData& data, bool* torn)
{
    QWidget* owner = parent && parent->GetWidget() ? parent->GetWidget()->window() : nullptr;
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((data.Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = NameFilters(data.Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDirectory(data.InitialDir.empty() ? QDir::currentPath() : ToQString(data.InitialDir));
    if (!data.DefExt.empty() && data.DefExt != "*")
        dialog.setDefaultSuffix(ToQString(data.DefExt));

    return RunFileDialog(dialog, torn);
}

// The dialog's answer from what was chosen: the name into data, or the error of a failure.
int TakeOutcome(const FileOpenOutcome& outcome, TOpenSaveData& data)
{
    switch (outcome.kind) {
    case FileOpenOutcome::Kind::Chosen:
        data.FileName = outcome.path;
        return IDOK;
    case FileOpenOutcome::Kind::Failed:
        data.Error = outcome.error;
        return IDCANCEL;
    case FileOpenOutcome::Kind::Cancelled:
        break;
    }
    return IDCANCEL;
}

}  // namespace

std::vector<FileFilter> ParseFilterString(const std::string& filter)
{
    std::vector<FileFilter> pairs;
    std::vector<std::string> parts;
    std::string part;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.push_back({parts[i], parts[i + 1]});
    return pairs;
}

std::string QtPatternsFor(const std::string& pattern)
{
    // Qt separates patterns with spaces; the original platform with ';'. "*.*" means every file
    // there, dotless names included, which is "*" here.
    std::string result;
    std::string one;
    auto flush = [&] {
        if (one.empty())
            return;
        if (!result.empty())
            result += ' ';
        result += one == "*.*" ? std::string("*") : one;
        one.clear();
    };
    for (char c : pattern) {
        if (c == ';')
            flush();
        else if (c != ' ')
            one += c;
    }
    flush();
    return result;
}

TOpenSaveData::TOpenSaveData(unsigned flags, std::string filter, std::string initialDir, std::string defExt)
    : Flags(flags), Filter(std::move(filter)), InitialDir(std::move(initialDir)), DefExt(std::move(defExt))
{
}

TFileOpenDialog::TFileOpenDialog(TWindow* parent, TOpenSaveData& data) : m_parent(parent), m_data(data) {}

int TFileOpenDialog::Execute()
{
    m_data.Error = 0;
    bool torn = false;
    const FileOpenOutcome outcome = Chooser() ? Chooser()(m_data) : AskUser(m_parent, m_data, &torn);
    if (torn)
        return IDNOANSWER;
    return TakeOutcome(outcome, m_data);
}

void SetFileOpenChooser(FileOpenChooser chooser)
{
    Chooser() = std::move(chooser);
}

TFolderDialog::TFolderDialog(TWindow* parent, TOpenSaveData& data) : m_parent(parent), m_data(data)
{
    m_data.Flags |= OFN_PICKFOLDERS;
}

int TFolderDialog::Execute()
{
    m_data.Error = 0;
    FileOpenOutcome outcome;
    if (Chooser()) {
        outcome = Chooser()(m_data);
    } else {
        QWidget* owner =
            m_parent && m_parent->GetWidget() ? m_parent->GetWidget()->window() : nullptr;
        const QString start =
            m_data.InitialDir.empty() ? QDir::currentPath() : ToQString(m_data.InitialDir);
        // The desktop's own chooser where it has one, as QFileDialog::getExistingDirectory would
        // give, but run in the framework's modal loop: Qt's own one is fitted into a small screen.
        QFileDialog dialog(owner, QStringLiteral("Choose a folder"), start);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        bool torn = false;
        outcome = RunFileDialog(dialog, &torn);
        if (torn)
            return IDNOANSWER;
    }
    if (outcome.kind == FileOpenOutcome::Kind::Chosen) {
        // A folder is named without a trailing '/', as the entry shows folders.
        while (outcome.path.size() > 1 && outcome.path.back() == '/')
            outcome.path.pop_back();
    }
    return TakeOutcome(outcome, m_data);
}
