/*
 * Builds the words of the name-conflict question and its prompt from the job's error key and the
 * file's path, letting each face format names through shown and quotes. Also takes the taken name
 * out of the job state's changedname.
 */
#include "engine/job/conflicttexts.h"

#include "engine/job/jobstate.h"
#include "util/pathutil.h"

namespace pelrin {

ConflictTexts ConflictTextsFor(int errorkey, const std::string& globdir, NameShown shown,
                               NameQuotes quotes, std::string_view taken)
{
    std::string nme;
    std::string ext;
    SplitPath(globdir, nullptr, nullptr, &nme, &ext);

    ConflictTexts texts;
    if (errorkey == kNoNameLeft) {
        texts.question =
            shown(globdir) + "\n\nHas has no name after deletion of numerals\nWhat do you wish to do ?";
    } else {
        std::string takenShown(taken);
        if (taken.empty()) {
            // The name as it would be once its numerals go: each leading digit shows as a space.
            for (std::size_t i = 0; i < nme.size() && IsDigit(nme[i]); ++i)
                nme[i] = ' ';
            // For example, nme "01 Song" with ext ".mp3" shows as "   Song.mp3". Since nme is
            // changed in place, the prompt below shows the blanked stem as well.
            takenShown = nme + ext;
        }
        // With kShownWithQuotes, shown already quotes each name, so no quote is added.
        const char* quote = quotes == NameQuotes::kInText ? "'" : "";
        texts.question = "Trying to rename " + (quote + shown(globdir) + quote) + "\nbut " + shown(takenShown) +
                         " already exists";
    }
    texts.prompt = "Please provide a name (without extension) for file " + shown(nme);
    return texts;
}

std::string_view TakenNameOf(const JobState& state)
{
    if (state.errorkey != kNameTaken)
        return {};
    const std::string_view path(state.changedname);
    // This is the part after the last '/', or all of changedname when it has none. The view points
    // into state.changedname and is valid only while that string is unchanged.
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace pelrin
