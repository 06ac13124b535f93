/*
 * Builds the name-conflict question and the new-name prompt, passing every name through shown so
 * that each front end prints names its own way.
 */
#include "engine/conflicttexts.h"

#include "engine/jobstate.h"
#include "util/pathutil.h"

namespace pelrin {

ConflictTexts ConflictTextsFor(int errorkey, const std::string& globdir, NameShown shown,
                               NameQuotes quotes)
{
    std::string nme;
    std::string ext;
    SplitPath(globdir, nullptr, nullptr, &nme, &ext);

    ConflictTexts texts;
    if (errorkey == kNoNameLeft) {
        texts.question =
            shown(globdir) + "\n\nHas has no name after deletion of numerals\nWhat do you wish to do ?";
    } else {
        // The name as it would be once its numerals go: each leading digit shows as a space.
        for (std::size_t i = 0; i < nme.size() && IsDigit(nme[i]); ++i)
            nme[i] = ' ';
        // Quotes go around the old path only for kInText; otherwise any quoting is left to shown.
        const char* quote = quotes == NameQuotes::kInText ? "'" : "";
        texts.question = "Trying to rename " + (quote + shown(globdir) + quote) + "\nbut " + shown(nme + ext) +
                         " already exists";
    }
    // For kNameTaken, nme has its leading digits turned to spaces, so "01song" shows as "  song".
    texts.prompt = "Please provide a name (without extension) for file " + shown(nme);
    return texts;
}

} // namespace pelrin
