/*
 * Converts between the program's byte strings and QString through QFile's name codecs, and turns a
 * static text's ampersand markup into the text shown.
 */
#include "platform/window/text.h"

#include <QByteArray>
#include <QFile>

QString ToQString(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string FromQString(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

QString StaticDisplayText(const std::string& bytes)
{
    const QString text = ToQString(bytes);
    QString shown;
    shown.reserve(text.size());
    // "Save && &Quit" becomes "Save & Quit": the doubled pair keeps one '&', the single '&' is
    // dropped, and so is a lone '&' at the very end.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            shown += text[i];
            continue;
        }
        // "&&" is one ampersand; a single '&' marks a mnemonic and is not shown.
        if (i + 1 < text.size() && text[i + 1] == u'&') {
            shown += u'&';
            ++i;
        }
    }
    return shown;
}
