#include "support/windowsupport.h"

#include "platform/window/modal.h"
#include "platform/window/text.h"
#include "platform/window/twindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace pelrin::test {

void FailIfStillOpen(QWidget& modal, std::chrono::milliseconds deadline,
                     std::function<void(const std::string& message)> overdue)
{
    // The timer belongs to the loop, so it goes when the loop ends in time; a later loop of the
    // same dialog (a dialog can be executed again) gets a deadline of its own.
    QEventLoop* loop = RunningModalLoop(modal);
    if (!loop)
        return;
    constexpr std::chrono::milliseconds kRecheck{50};
    QPointer<QWidget> widget(&modal);
    auto* timer = new QTimer(loop);
    timer->setSingleShot(true);
    auto waited = std::make_shared<std::chrono::milliseconds>(0);
    QObject::connect(timer, &QTimer::timeout, loop, [=] {
        if (!widget)
            return;
        // A dialog opened inside this one (a message box over it) that is still open was most
        // likely left open by its own action: it is named first, at its own deadline, and ended;
        // this one is looked at again after that (but waits no longer than its deadline again).
        if (InnermostModalLoop() != loop && *waited < deadline) {
            *waited += kRecheck;
            timer->start(kRecheck);
            return;
        }
        const std::string message =
            "dialog \"" + FromQString(widget->windowTitle()) + "\" still open " +
            std::to_string(deadline.count()) + " ms after its modal loop started: the script left it open";
        if (overdue)
            overdue(message);
        if (QTest::currentTestFunction())
            QTest::qFail(message.c_str(), __FILE__, __LINE__);
        else
            qCritical("%s", message.c_str());
        EndModalLoop(*widget);
    });
    timer->start(deadline);
}

ModalScript::ModalScript()
{
    SetModalStartHook([this](QWidget& modal) {
        ++m_started;
        m_titles.push_back(FromQString(modal.windowTitle()));
        // Before the action: the action may run nested modal loops that never return.
        FailIfStillOpen(modal, m_deadline,
                        [this](const std::string& message) { m_overdue.push_back(message); });
        if (m_next < m_actions.size()) {
            // Copied: the action may start nested modal loops that take further actions.
            const ModalAction action = m_actions[m_next++];
            action(modal);
            return;
        }
        ++m_unexpected;
        PressKey(modal, Qt::Key_Escape);
    });
}

ModalScript::~ModalScript()
{
    SetModalStartHook({});
}

ModalScript& ModalScript::Then(ModalAction action)
{
    m_actions.push_back(std::move(action));
    return *this;
}

ModalScript& ModalScript::SetDeadline(std::chrono::milliseconds deadline)
{
    m_deadline = deadline;
    return *this;
}

QWidget* Control(QWidget& modal, int id)
{
    return FindControlWidget(modal, id);
}

bool ClickControl(QWidget& modal, int id)
{
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        if (id != IDOK || !ok)
            return false;
        ok->click();
        return true;
    }
    if (auto* files = qobject_cast<QFileDialog*>(&modal)) {
        if (id == IDOK)
            static_cast<QDialog*>(files)->accept();  // public in QDialog, QFileDialog's runs
        else if (id == IDCANCEL)
            files->reject();
        else
            return false;
        return true;
    }
    auto* button = qobject_cast<QAbstractButton*>(Control(modal, id));
    // A user can click only what is on screen and enabled.
    if (!button || !button->isVisibleTo(&modal) || !button->isEnabled())
        return false;
    button->click();
    return true;
}

bool TypeText(QWidget& modal, int id, const std::string& text)
{
    auto* edit = qobject_cast<QLineEdit*>(Control(modal, id));
    if (!edit || !edit->isVisibleTo(&modal) || !edit->isEnabled())
        return false;
    edit->setFocus(Qt::OtherFocusReason);
    edit->end(false);
    for (const QChar ch : ToQString(text)) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
    return true;
}

void PressKey(QWidget& modal, int key)
{
    QWidget* target = modal.focusWidget() ? modal.focusWidget() : &modal;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

void CloseBox(QWidget& modal)
{
    modal.close();
}

ModalAction Click(int id)
{
    return [id](QWidget& modal) { ClickControl(modal, id); };
}

ModalAction Type(int id, const std::string& text)
{
    return [id, text](QWidget& modal) { TypeText(modal, id, text); };
}

ModalAction Key(int key)
{
    return [key](QWidget& modal) { PressKey(modal, key); };
}

ModalAction Close()
{
    return [](QWidget& modal) { CloseBox(modal); };
}

ModalAction ChooseFile(const std::string& path)
{
    return [path](QWidget& modal) {
        auto* files = qobject_cast<QFileDialog*>(&modal);
        if (!files)
            return;
        const QFileInfo chosen(ToQString(path));
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Qt's dialog would ask about a missing file in a message box of its own, which no
        // script can answer: a missing file is a cancel here.
        if (!chosen.exists() || !name) {
            files->reject();
            return;
        }
        // As a user does it: open the directory, type the name, press Open.
        files->setDirectory(chosen.absolutePath());
        name->setText(chosen.fileName());
        static_cast<QDialog*>(files)->accept();  // public in QDialog, QFileDialog's runs
    };
}

ModalAction Sequence(std::vector<ModalAction> actions)
{
    return [actions = std::move(actions)](QWidget& modal) {
        if (actions.empty())
            return;
        actions.front()(modal);
        if (actions.size() == 1)
            return;
        // The rest after the events of this step, and only while the dialog is still up.
        std::vector<ModalAction> rest(actions.begin() + 1, actions.end());
        QPointer<QWidget> guard(&modal);
        QTimer::singleShot(0, &modal, [guard, rest = std::move(rest)]() mutable {
            if (guard && guard->isVisible())
                Sequence(std::move(rest))(*guard);
        });
    };
}

MessageBoxRecorder::MessageBoxRecorder()
{
    SetMessageBoxHook([this](const MessageBoxRecord& box) {
        m_boxes.push_back(box);
        return IDOK;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    SetMessageBoxHook({});
}

FileChooserStub::FileChooserStub(std::vector<FileOpenOutcome> outcomes) : m_outcomes(std::move(outcomes))
{
    SetFileOpenChooser([this](const TOpenSaveData& data) {
        m_requests.push_back(data);
        if (m_outcomes.empty())
            return Cancelled();
        const FileOpenOutcome outcome = m_outcomes.front();
        if (m_outcomes.size() > 1)
            m_outcomes.erase(m_outcomes.begin());
        return outcome;
    });
}

FileChooserStub::~FileChooserStub()
{
    SetFileOpenChooser({});
}

FileOpenOutcome Chosen(const std::string& path)
{
    return {FileOpenOutcome::Kind::Chosen, path, 0};
}

FileOpenOutcome Cancelled()
{
    return {};
}

FileOpenOutcome Failed(long error)
{
    return {FileOpenOutcome::Kind::Failed, {}, error};
}

}  // namespace pelrin::test
