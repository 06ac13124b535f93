#include "app/questionfit.h"

#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace pelrin {

std::string FittedPath(const std::string& globdir, const QString& before, const QString& after,
                       const QFontMetrics& metrics, int width)
{
    const std::size_t slash = globdir.rfind('/');
    if (slash == std::string::npos)
        return globdir;
    const QString folder = QFile::decodeName(QByteArray::fromStdString(globdir.substr(0, slash)));
    const QString name = QFile::decodeName(QByteArray::fromStdString(globdir.substr(slash)));
    // A few pixels to spare: the label lays out its text with the same metrics, but rounds.
    const int room = width - 4 - metrics.horizontalAdvance(before + name + after);
    if (metrics.horizontalAdvance(folder) <= room)
        return globdir;
    // The label wraps after the words before the path, and the path fits whole on a line of its
    // own: it is not shortened (the dialog grows by the line).
    if (metrics.horizontalAdvance(folder + name + after) <= width - 4)
        return globdir;
    const QString ellipsis(QChar(0x2026));
    QString shortened = metrics.elidedText(folder, Qt::ElideMiddle, room);
    if (shortened.isEmpty() || !shortened.contains(ellipsis))
        shortened = ellipsis;
    return QFile::encodeName(shortened).toStdString() + globdir.substr(slash);
}

void GrowToFit(QLabel& label)
{
    const int needed = label.heightForWidth(label.width());
    const int grow = needed - label.height();
    if (grow <= 0)
        return;
    const int bottom = label.geometry().bottom();
    QWidget* dialog = label.parentWidget();
    if (dialog) {
        for (QWidget* control : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control != &label && control->geometry().top() > bottom)
                control->move(control->x(), control->y() + grow);
        }
    }
    label.resize(label.width(), needed);
    if (dialog) {
        const QSize size(dialog->width(), dialog->height() + grow);
        if (dialog->minimumSize() == dialog->maximumSize())
            dialog->setFixedSize(size);
        else
            dialog->resize(size);
    }
}

void OfferWholeText(QLabel& label, const QString& whole)
{
    label.setAccessibleName(whole);
    label.setToolTip(whole == label.text() ? QString() : whole);
}

} // namespace pelrin
