#pragma once

// The one place where the program's byte strings meet Qt's QString. File names are bytes (UTF-8
// for display): they are decoded with QFile::decodeName to be shown and typed text is encoded back
// with QFile::encodeName, so that a name survives the trip unchanged whenever it is valid UTF-8.

#include <QString>

#include <string>

// Bytes (UTF-8, as file names and program texts are kept) to a QString for display.
QString ToQString(const std::string& bytes);

// A QString (typed or chosen by the user) back to the bytes that name it on disk.
std::string FromQString(const QString& text);

// A static text as the original platform shows it: "&&" stands for one '&', and a single '&'
// marks a mnemonic, which a static control does not underline, so it is dropped.
QString StaticDisplayText(const std::string& bytes);
