#pragma once

// The settings file: a small INI text file read and written with the profile-string behaviour.
// Section and key names match without regard to ASCII letter case; a write changes only the one
// value (or adds the key, the section or the file) and keeps every other byte as it was, and it
// replaces the file atomically, so the file is always either the old one or the new one.

#include <string>

namespace pelrin {

// The program's settings file, its section and its keys.
inline constexpr char kSettingsFileName[] = "KESTREL.INI";
inline constexpr char kSettingsSection[] = "PelRin";
inline constexpr char kPicCodeKey[] = "PicCode";
inline constexpr char kTypeCodeKey[] = "TypeCode";
inline constexpr char kRuleCodeKey[] = "RuleCode";

// Buffer size that the program reads a value with: at most 8 characters are kept.
inline constexpr int kSettingsValueSize = 9;

// The per-user settings folder: $XDG_CONFIG_HOME when it is set to an absolute path, otherwise
// $HOME/.config (the home folder from the user database when HOME is unset, empty or relative).
// Empty when no home folder can be found at all.
std::string SettingsFolder();

// Full path of the settings file, SettingsFolder()/KESTREL.INI; empty when SettingsFolder() is.
std::string SettingsFilePath();

// Where a file name given to the profile functions lives: a bare name (no '/') in SettingsFolder(),
// a name with a '/' as it stands. Empty when a bare name is given and no settings folder is known.
std::string ProfileFilePath(const std::string& file);

// Reads the value of `key` in `section` of `file` into `buffer`, cut to at most size - 1
// characters; `defaultValue` (cut the same way) when the file, the section or the key is missing or
// the file cannot be read. Returns the number of characters placed in `buffer`.
int GetPrivateProfileString(const std::string& section, const std::string& key,
                            const std::string& defaultValue, std::string& buffer, int size,
                            const std::string& file);

// Sets `key` in `section` of `file` to `value`, adding the key, the section, the file and its
// folder as needed, under an exclusive lock against other writers. Returns false, with the file
// unchanged, when the write fails, when the user may not change the existing file (made read-only
// to keep the settings as they are; for root: a file without any write bit) or when the names or
// the value could not be stored (see IsStorableEntry in settings/initext.h).
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file);

} // namespace pelrin
