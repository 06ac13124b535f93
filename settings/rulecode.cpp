/*
 * Turns the stored RuleCode value into four rule flags and back, and reads or saves them through
 * the settings file's profile functions, so reading the saved rules only reads the file.
 */
#include "settings/rulecode.h"

#include "settings/profile.h"

namespace pelrin {

RuleFlags RuleFlagsFromCode(std::string_view code)
{
    // Playlists are on unless the user turned them off: a job that breaks playlists is what users
    // complain about.
    RuleFlags flags{};
    flags[kRulePlaylists] = true;
    // "10" gives separators on, the next two off and playlists on; "1" or "10101" (too short or
    // too long) keeps only the playlists default.
    if (code.size() < 2 || code.size() > flags.size())
        return flags;
    for (std::size_t i = 0; i < code.size(); ++i) {
        // One bad character drops the whole value, even the digits already read.
        if (code[i] != '0' && code[i] != '1') {
            RuleFlags none{};
            none[kRulePlaylists] = true;
            return none;
        }
        flags[i] = code[i] == '1';
    }
    return flags;
}

std::string RuleCodeFromFlags(const RuleFlags& flags)
{
    std::string code;
    for (bool on : flags)
        code += on ? '1' : '0';
    return code;
}

RuleFlags SavedRuleFlags()
{
    std::string code;
    GetPrivateProfileString(kSettingsSection, kRuleCodeKey, "", code, kSettingsValueSize,
                            kSettingsFileName);
    return RuleFlagsFromCode(code);
}

bool SaveRuleFlags(const RuleFlags& flags)
{
    return WritePrivateProfileString(kSettingsSection, kRuleCodeKey, RuleCodeFromFlags(flags),
                                     kSettingsFileName);
}

} // namespace pelrin
