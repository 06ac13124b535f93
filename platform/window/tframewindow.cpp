/*
 * Builds the QMainWindow behind a TFrameWindow: a central ClientArea that paints through
 * PaintClient, a menu bar built recursively from a registered menu template, and a window icon.
 * Menu items send their ids to Dispatch. The first Show that does not hide applies the window
 * class once, runs SetupWindow through Create, and then sizes and places the frame from Attr
 * before it appears. FrameWidgetSize keeps the client area no smaller than the kOriginal constants
 * give, using frame margins that ApplyGeometry measures from the widget's inner and outer
 * geometry.
 */
#include "platform/window/tframewindow.h"

#include "platform/window/dialogunits.h"
#include "platform/window/fitscreen.h"
#include "platform/window/resources.h"
#include "platform/window/text.h"
#include "platform/window/widgets_p.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

#include <algorithm>

namespace {

// The original platform's frame: the client area of an outer W x H window was
// (W - 2 * border) x (H - 2 * border - caption - menu bar).
constexpr int kOriginalBorder = 4;
constexpr int kOriginalCaption = 23;
constexpr int kOriginalMenuBar = 20;

void AddMenuEntries(QMenu& menu, const std::vector<MenuEntry>& entries, TWindow& commands);

// Takes a QWidget so that a QMenu and a QMenuBar can both hold items. The id is kept as the
// action's data. Its triggered signal is connected with the action as context, so the connection
// ends when the menu deletes the action. commands is captured by reference and has to outlive the
// menu.
QAction* AddItem(QWidget& menu, const MenuEntry& entry, TWindow& commands)
{
    auto* action = new QAction(ToQString(entry.text), &menu);
    action->setData(entry.id);
    menu.addAction(action);
    const int id = entry.id;
    QObject::connect(action, &QAction::triggered, action, [&commands, id] { commands.Dispatch(id); });
    return action;
}

// Recurses into each popup's items, so popups nest to any depth; entries keep the template's
// order.
void AddMenuEntries(QMenu& menu, const std::vector<MenuEntry>& entries, TWindow& commands)
{
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntryKind::Item:
            AddItem(menu, entry, commands);
            break;
        case MenuEntryKind::Separator:
            menu.addSeparator();
            break;
        case MenuEntryKind::Popup: {
            QMenu* popup = menu.addMenu(ToQString(entry.text));
            AddMenuEntries(*popup, entry.items, commands);
            break;
        }
        }
    }
}

}  // namespace

QSize FrameWidgetSize(const TWindowAttr& attr, const QMargins& frame, int menuBarHeight)
{
    // Example: Attr 640 x 480 with a menu, desktop margins left 1, top 30, right 1, bottom 1, and
    // a 25 px bar. The constants give a 632 x 429 client. Width is max(638, 632) = 638. Height is
    // max(449, 429 + 25 = 454) = 454, so the outer height grows to 485.
    const int originalClientWidth = attr.W - 2 * kOriginalBorder;
    const int originalClientHeight = attr.H - 2 * kOriginalBorder - kOriginalCaption
        - (menuBarHeight > 0 ? kOriginalMenuBar : 0);
    return QSize(std::max(attr.W - frame.left() - frame.right(), originalClientWidth),
                 std::max(attr.H - frame.top() - frame.bottom(), originalClientHeight + menuBarHeight));
}

QColor LightGrayBrush()
{
    return QColor(192, 192, 192);
}

TFrameWindow::TFrameWindow(TWindow* parent, const std::string& title, TWindow* client,
                           bool /*shrinkToClient*/)
    : TWindow(parent)
{
    // A client window is only warned about; it is neither shown nor kept.
    if (client)
        qWarning("window framework: frame client windows are not supported; ignored");
    auto* frame = new platform_detail::FrameWidget(*this);
    // The frame widget is owned, so ~TWindow deletes it; m_client is its child and goes with it.
    AttachWidget(frame, true);
    frame->setWindowTitle(ToQString(title));
    frame->setFont(DialogFont());
    m_client = new platform_detail::ClientArea(*this, frame);
    frame->setCentralWidget(m_client);
}

TFrameWindow::~TFrameWindow() = default;

// The bar's top level is filled here rather than by AddMenuEntries because a QMenuBar is not a
// QMenu. Items placed directly on the bar dispatch just as popup items do. Returns false, with a
// warning, when FindMenu finds no template.
bool TFrameWindow::AssignMenu(TResId menuId)
{
    const MenuTemplate* menu = FindMenu(menuId);
    if (!menu) {
        qWarning("window framework: menu %d is not registered", menuId.Id());
        return false;
    }
    QMainWindow* frame = FrameWidget();
    QMenuBar* bar = new QMenuBar(frame);
    // Keeps the bar inside the window, where its sizeHint height is what ApplyGeometry adds to the
    // widget's height.
    bar->setNativeMenuBar(false);
    for (const MenuEntry& entry : menu->bar) {
        switch (entry.kind) {
        case MenuEntryKind::Item:
            AddItem(*bar, entry, *this);
            break;
        case MenuEntryKind::Separator:
            bar->addSeparator();
            break;
        case MenuEntryKind::Popup: {
            QMenu* popup = bar->addMenu(ToQString(entry.text));
            AddMenuEntries(*popup, entry.items, *this);
            break;
        }
        }
    }
    frame->setMenuBar(bar);  // replaces (and deletes) an earlier one
    return true;
}

bool TFrameWindow::SetIconSm(TResId iconId)
{
    // A null image means the icon is not registered; the window icon is then left unchanged.
    const QImage image = LoadIconResource(iconId);
    if (image.isNull()) {
        qWarning("window framework: icon %d is not registered", iconId.Id());
        return false;
    }
    SetIconSm(image);
    return true;
}

void TFrameWindow::SetIconSm(const QImage& image)
{
    FrameWidget()->setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

void TFrameWindow::EnableKBHandler()
{
    m_kbHandler = true;
}

void TFrameWindow::Paint(TDC& /*dc*/, bool /*erase*/, TRect& /*rect*/) {}

std::string TFrameWindow::GetClassName()
{
    return "TFrameWindow";
}

void TFrameWindow::GetWindowClass(TWindowClass& windowClass)
{
    windowClass.className = GetClassName();
    // The default background is whatever the client's palette holds when this is called.
    windowClass.background = m_client->palette().color(QPalette::Window);
}

void TFrameWindow::SetupWindow()
{
    TWindow::SetupWindow();
}

// Hiding skips all setup. The first Show of any other kind applies the window class, runs
// SetupWindow through Create, and places the widget. TWindow::Show's own Create is then a no-op.
void TFrameWindow::Show(int cmdShow)
{
    if (cmdShow == SW_HIDE) {
        TWindow::Show(cmdShow);
        return;
    }
    // Taken before Create sets the flag, so the focus step below runs only on the first Show.
    const bool first = !IsSetUp();
    if (first) {
        ApplyWindowClass();
        Create();
        ApplyGeometry();  // before showing, so that the window appears where it belongs
    }
    TWindow::Show(cmdShow);
    // Comes after showing because FocusFirstButton only picks visible buttons, and a button is not
    // visible before its window is shown.
    if (first && m_kbHandler)
        FocusFirstButton();
}

// Only hides the frame; the window and its widget stay alive and retValue is ignored.
void TFrameWindow::CloseWindow(int /*retValue*/)
{
    FrameWidget()->hide();
}

QWidget* TFrameWindow::ClientWidget() const
{
    return m_client;
}

QMainWindow* TFrameWindow::FrameWidget() const
{
    // Valid because the constructor attached a FrameWidget; it is null once the widget has been
    // deleted.
    return static_cast<QMainWindow*>(GetWidget());
}

QMenuBar* TFrameWindow::MenuBar() const
{
    QMainWindow* frame = FrameWidget();
    // qobject_cast gives nullptr when no menu widget is set or the one set is not a QMenuBar.
    return frame ? qobject_cast<QMenuBar*>(frame->menuWidget()) : nullptr;
}

// Applies the window class here too, so a paint before the first Show already has m_background.
// The area is filled, and the painter is exposed through CurrentPainter only while Paint runs. It
// is cleared afterwards, so no stale painter remains. erase is always true because the area has
// just been filled.
void TFrameWindow::PaintClient(QPainter& painter, const QRect& area)
{
    ApplyWindowClass();
    painter.fillRect(area, m_background);
    SetCurrentPainter(&painter);
    TPaintDC dc(painter);
    TRect rect(area);
    Paint(dc, true, rect);
    SetCurrentPainter(nullptr);
}

void TFrameWindow::ApplyGeometry()
{
    QMainWindow* frame = FrameWidget();
    const QRect outer = frame->frameGeometry();
    const QRect inner = frame->geometry();
    // Margins are inner minus outer. Outer at (100, 70) and inner at (101, 100) give a 1 px left
    // and 30 px top margin. They are all zero until the window manager has framed the window,
    // which is why FrameWidget::event calls this again.
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(),
                           outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QMenuBar* bar = MenuBar();
    frame->move(Attr.X, Attr.Y);  // a top-level widget's position is that of its frame
    frame->resize(FrameWidgetSize(Attr, margins, bar ? bar->sizeHint().height() : 0));
    // On a small screen (or a large scale) the window moves in, title bar and buttons on screen.
    FitInsideScreen(*frame);
}

void TFrameWindow::ApplyWindowClass()
{
    // Runs once per window; later changes made by an override of GetWindowClass have no effect.
    if (m_classApplied)
        return;
    m_classApplied = true;
    TWindowClass windowClass;
    GetWindowClass(windowClass);
    // An invalid colour from an override falls back to the client palette's window colour.
    m_background = windowClass.background.isValid() ? windowClass.background
                                                    : m_client->palette().color(QPalette::Window);
    FrameWidget()->setObjectName(ToQString(windowClass.className));
}

void TFrameWindow::FocusFirstButton()
{
    // Searches the client area and its descendants in creation order. Buttons that only take click
    // focus are skipped, and nothing is focused when none qualifies.
    const auto buttons = m_client->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        if (button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)) {
            button->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}
