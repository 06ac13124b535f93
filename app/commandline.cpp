/*
 * Reads the program's own command-line options before any window or application object exists.
 * HandleOwnOptions copies argv into a QStringList and sets up a QCommandLineParser with -h/--help,
 * -v/--version, Qt's own options (hidden from the help) and one optional DIR. It then picks one
 * outcome: a parse error prints to err and returns 2, help or version print to out and return 0,
 * and anything else returns nothing so that main goes on. Usage supplies the help text for both
 * the error and the help paths.
 */
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QStringList>

#include <string>

namespace pelrin {

namespace {

constexpr char kVersion[] = PELRIN_VERSION;

// Qt's own options, which QApplication takes out of the arguments later: accepted here and kept
// out of the help.
void AddQtOptions(QCommandLineParser& parser)
{
    // Each of these takes a value, so "-style fusion" uses up "fusion" and does not leave it
    // behind as DIR.
    const char* withValue[] = {"platform",       "platformpluginpath", "platformtheme",
                               "plugin",         "display",            "style",
                               "stylesheet",     "session",            "qwindowgeometry",
                               "qwindowtitle",   "qwindowicon",        "geometry",
                               "title",          "qmljsdebugger"};
    // These take no value; the next argument stays free to be DIR.
    const char* flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const char* name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// Qt's help text, with the program's own name in its first line whatever argv[0] was.
std::string Usage(const QCommandLineParser& parser)
{
    QString text = parser.helpText();
    // Replaces everything before the first newline, whatever program name Qt put there, with a
    // fixed line.
    text.replace(0, text.indexOf('\n'), QStringLiteral("Usage: pelrin [options] [DIR]"));
    return text.toStdString();
}

} // namespace

std::optional<int> HandleOwnOptions(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    QStringList arguments;
    // argv[0] is copied too, because parse treats the first entry as the program's name and not as
    // an argument.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "PelRin removes the leading track numbers from the names of music files across a folder "
        "tree. With DIR, the window opens its folder dialog with DIR filled in."));
    // Qt's single-dash options (-platform) must not be read as bundles of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and ends."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and ends."));
    parser.addOption(help);
    parser.addOption(version);
    AddQtOptions(parser);
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("The folder to work on."),
                                 QStringLiteral("[DIR]"));
    // parse, not process, so that an error or --help goes to the given streams with an exit status
    // chosen here instead of Qt ending the process itself.
    if (!parser.parse(arguments)) {
        err << "pelrin: " << parser.errorText().toStdString() << "\n"
            << Usage(parser);
        return 2;
    }
    // Help is tested before version, so "-h -v" prints only the help.
    if (parser.isSet(help)) {
        out << Usage(parser);
        return 0;
    }
    if (parser.isSet(version)) {
        out << "pelrin " << kVersion << "\n";
        return 0;
    }
    return std::nullopt;
}

} // namespace pelrin
