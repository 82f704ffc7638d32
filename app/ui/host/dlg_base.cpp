/*
 * Base of the frameless dialogs and pop-ups: it owns a ControlSurface and feeds it Qt's paint,
 * mouse, keyboard and timer events, draws its own caption behaviour, border resize and window
 * dragging, and turns control notifications into OnMessage and OnChildMessage calls. Subclasses
 * build their controls in InitUI and place them in OnLayout. EnsureInitialised must run before the
 * window is shown, which DoModal and Open do; until then resize and state changes skip layout. At
 * most one drop-down list or pop-up menu is open per dialog, and its result is handed to the
 * control whose id it carries.
 */
#include "app/ui/host/dlg_base.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "app/ui/art/art_catalog.h"
#include "app/ui/controls/notify_event.h"
#include "app/ui/host/drop_dlg.h"
#include "app/ui/host/host_accessible.h"
#include "app/ui/host/window_frame.h"

namespace vantrel::ui {
namespace {

// 25 ms gives about 40 animation steps per second.
constexpr int kAnimationIntervalMs = 25;

bool SystemMoveWanted() {
  // Wayland lets only the compositor move windows; elsewhere the window follows the pointer itself.
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  // Loads the icon at 1x and 2x; images that fail to load are skipped, so the icon may end up
  // empty.
  for (const qreal ratio : {1.0, 2.0}) {
    const QImage image = art::LoadArt(art::kAppIcon, false, ratio);
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

CDlgBase::CDlgBase(QWidget* owner, const QSize& client_size, DialogFlags flags)
    : QDialog(owner), CTimer(static_cast<QObject&>(*this)), flags_(flags), client_size_(client_size) {
  InstallHostAccessibility();
  Qt::WindowFlags window_flags = Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint;
  // A plain window gets its own taskbar entry and can be minimised there; otherwise the dialog
  // stays a dialog and minimising hides it.
  window_flags |= flags.minimise_to_taskbar ? Qt::Window : Qt::Dialog;
  setWindowFlags(window_flags);
  // paintEvent fills every update rectangle itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  setWindowIcon(ProgramIcon());
  resize(client_size);
  // The initial client size is also the smallest the window can be resized to.
  setMinimumSize(client_size);
}

CDlgBase::~CDlgBase() {
  // The list is closed silently so it sends no notification back to a dialog being destroyed, then
  // controls are freed.
  if (drop_list_) drop_list_->CloseSilently();
  drop_list_.reset();
  surface_.Clear();
}

void CDlgBase::EnsureInitialised() {
  // Runs once per dialog, however many times it is shown.
  if (initialised_) return;
  initialised_ = true;
  if (!max_size_.isValid()) {
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    // Without a maximum set, resizing is limited to the screen size, or to Qt's largest widget
    // size when there is no screen.
    max_size_ = screen != nullptr ? screen->size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  resize(client_size_);
  // InitUI gets the client area at the origin; Layout then places caption buttons and lets the
  // subclass arrange controls.
  InitUI(QRect(QPoint(0, 0), client_size_));
  Layout();
  // Over the window that owns it, where the user is looking; else in the
  // middle of the primary screen.
  const QWidget* owner = parentWidget();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (owner != nullptr && owner->isVisible()) {
    // Aligns the dialog's centre with its owner's centre, possibly partly off screen when the
    // owner sits near an edge.
    move(owner->geometry().center() - rect().center());
  } else if (screen != nullptr) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

int CDlgBase::DoModal() {
  EnsureInitialised();
  // Returns exec's result: the value the dialog was ended with, or kResultCancel when closed
  // through OnClose.
  return exec();
}

void CDlgBase::Open() {
  EnsureInitialised();
  show();
  raise();
  activateWindow();
}

void CDlgBase::SetOwnerNotify(QObject* owner, int notify_id) {
  owner_notify_target_ = owner;
  owner_notify_id_ = notify_id;
}

QRect CDlgBase::GetControlRect(int id) const {
  const CControlBase* control = GetControl(id);
  return control != nullptr ? control->rect() : QRect();
}

void CDlgBase::SetControlRect(CControlBase* control, const QRect& rect) {
  if (control == nullptr) return;
  control->SetRect(rect);
  // A moved, hidden or disabled control may change what lies under the pointer, so hover is
  // recomputed at the last position.
  surface_.RefreshHover();
}

void CDlgBase::SetControlVisible(CControlBase* control, bool visible) {
  if (control == nullptr) return;
  control->SetVisible(visible);
  surface_.RefreshHover();
}

void CDlgBase::SetControlDisabled(CControlBase* control, bool disabled) {
  if (control == nullptr) return;
  control->SetDisabled(disabled);
  surface_.RefreshHover();
}

void CDlgBase::SetBackgroundColour(QColor colour) {
  background_colour_ = colour;
  background_hsl_ = RgbToHsl(colour);
  update();
}

void CDlgBase::SetBackgroundImage(const QImage& image) {
  background_image_ = image;
  // The background colour becomes the image's average, and each control is told it so its look can
  // follow the image.
  background_colour_ = AverageColour(image);
  surface_.ForEach([this](CControlBase& control) { control.OnSkinColor(background_colour_); });
  background_hsl_ = RgbToHsl(background_colour_);
  SetSkinColor(background_hsl_, background_colour_);
  update();
}

void CDlgBase::RequestAnimation() {
  // Starting only when idle keeps the interval from restarting; timerEvent stops the timer once no
  // control changes.
  if (!animation_timer_.isActive()) animation_timer_.start(kAnimationIntervalMs, Qt::PreciseTimer, this);
}

qreal CDlgBase::DevicePixelRatio() const { return devicePixelRatioF(); }

void CDlgBase::CloseDropList() {
  if (!drop_list_) return;
  const int id = drop_list_->popup_id();
  drop_list_->CloseSilently();
  drop_list_.reset();
  // The control that opened the list is told -1, meaning no row was chosen.
  if (CControlBase* control = GetControl(id)) control->OnDropListResult(-1);
}

void CDlgBase::OpenDropList(const DropListRequest& request) {
  CloseDropList();
  // The list opens 3 pixels below the anchor, in screen coordinates, as wide as the anchor.
  const QPoint below = mapToGlobal(request.anchor.bottomLeft() + QPoint(0, 3));
  drop_list_ = std::make_unique<CDropDlg>(this, request.popup_id, below, request.anchor.width(), request.row_height,
                                          request.items, request.selected);
  drop_list_->Open();
}

void CDlgBase::OpenPopupMenu(int popup_id, const QPoint& screen_pos, int width, int row_height,
                             const QStringList& items) {
  CloseDropList();
  // A selected index of -1 opens the menu with no row marked.
  drop_list_ = std::make_unique<CDropDlg>(this, popup_id, screen_pos, width, row_height, items, -1);
  drop_list_->Open();
}

void CDlgBase::InvalidateArea(const QRect& area, CControlBase* /*control*/) { update(area); }

void CDlgBase::OnLayoutCaption(Qt::WindowStates state, const QRect& client) {
  if (CControlBase* maximise = GetControl(kMaximizeButtonId)) {
    const QRect rect = maximise->rect();
    // Keeps the maximise button at its height, 8 pixels plus three button widths from the right
    // edge: with a 502-pixel client and 30-pixel buttons its left edge is 502 - 90 - 8 = 404.
    SetControlRect(maximise, QRect(QPoint(client.right() + 1 - 3 * rect.width() - 8, rect.top()), rect.size()));
    // Hidden when the dialog cannot be resized or is already maximised.
    SetControlVisible(maximise, flags_.resizable && !(state & Qt::WindowMaximized));
  }
}

bool CDlgBase::OnTimerId(int id) { return surface_.OfferTimer(id); }

void CDlgBase::OnClose() {
  // The dialog ends as cancelled first; an owner that asked for notification then gets a pressed
  // code on its chosen id.
  done(kResultCancel);
  if (owner_notify_target_ && owner_notify_id_ != 0) {
    PostNotify(owner_notify_target_, kChildNotifyEvent, owner_notify_id_, kCodePressed);
  }
}

void CDlgBase::OnMinimize() {
  if (flags_.minimise_to_taskbar) {
    showMinimized();
  } else {
    hide();
  }
}

bool CDlgBase::OnMaximize() {
  if (isMaximized()) {
    showNormal();
  } else {
    showMaximized();
  }
  // Returns the state after the toggle, true when now maximised.
  return isMaximized();
}

void CDlgBase::OnMinimizeClicked(int code) {
  if (code == kCodeClicked) OnMinimize();
}

void CDlgBase::OnCloseClicked(int code) {
  if (code == kCodeClicked) OnClose();
}

bool CDlgBase::event(QEvent* event) {
  if (event->type() == kControlNotifyEvent) {
    const auto* notify = static_cast<NotifyEvent*>(event);
    // The three caption buttons are handled here; every other control id goes to the subclass's
    // OnMessage.
    switch (notify->sender_id()) {
      case kMinimizeButtonId:
        OnMinimizeClicked(notify->code());
        break;
      case kCloseButtonId:
        OnCloseClicked(notify->code());
        break;
      case kMaximizeButtonId:
        if (notify->code() == kCodeClicked) OnMaximize();
        break;
      default:
        OnMessage(notify->sender_id(), notify->code(), notify->data());
    }
    return true;
  }
  if (event->type() == kChildNotifyEvent) {
    const auto* notify = static_cast<NotifyEvent*>(event);
    const int id = notify->sender_id();
    // The notification means the open list has finished, so it is released before its result is
    // passed on.
    if (drop_list_ && drop_list_->popup_id() == id) drop_list_.reset();
    // A drop-down list opened by one of the controls answers to that control.
    if (CControlBase* control = GetControl(id)) {
      // A click carries the chosen row as the payload's first integer; any other code reports -1.
      control->OnDropListResult(notify->code() == kCodeClicked ? PayloadInt(notify->data(), 0) : -1);
    }
    OnChildMessage(id, notify->code(), notify->data());
    return true;
  }
  return QDialog::event(event);
}

void CDlgBase::paintEvent(QPaintEvent* event) {
  // The window system keeps a back buffer for the window: everything below
  // lands there and reaches the screen in one flush.
  QPainter painter(this);
  const QRect update = event->rect();
  painter.fillRect(update, background_colour_);
  // The image starts at (1, 1), inside the one-pixel border drawn last.
  if (!background_image_.isNull()) painter.drawImage(QPoint(1, 1), background_image_);
  PaintContent(painter, rect(), update);
  surface_.Composite(painter, update);
  // The border is drawn after the controls so they cannot cover it, and is left out when
  // maximised.
  if (border_colour_.isValid() && !isMaximized()) {
    painter.setPen(border_colour_);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void CDlgBase::UpdateCursor(const QPoint& point) {
  // A resize edge under the pointer overrides the hot control's cursor; the arrow is shown by
  // unsetting the cursor.
  const Qt::Edges edges = flags_.resizable ? BorderEdgesAt(point, size(), resize_border_) : Qt::Edges();
  const Qt::CursorShape shape = edges ? CursorForEdges(edges) : surface_.Cursor();
  if (shape == Qt::ArrowCursor) {
    unsetCursor();
  } else {
    setCursor(shape);
  }
}

void CDlgBase::BeginMove(const QPoint& global) {
  // On Wayland the compositor moves the window; if it refuses, or on other platforms, the dialog
  // tracks the pointer itself from the recorded start.
  if (SystemMoveWanted() && windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  drag_ = Drag::kMove;
  drag_start_global_ = global;
  drag_start_geometry_ = geometry();
}

void CDlgBase::BeginResize(Qt::Edges edges, const QPoint& global) {
  if (SystemMoveWanted() && windowHandle() != nullptr && windowHandle()->startSystemResize(edges)) return;
  drag_ = Drag::kResize;
  drag_edges_ = edges;
  drag_start_global_ = global;
  drag_start_geometry_ = geometry();
}

void CDlgBase::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  if (drag_ == Drag::kMove) {
    // During a manual drag the controls see no moves; the window follows the pointer's offset from
    // where the drag began.
    move(drag_start_geometry_.topLeft() + global - drag_start_global_);
    return;
  }
  if (drag_ == Drag::kResize) {
    // The resized geometry is bounded below by the initial client size and above by the maximum
    // size.
    setGeometry(ResizedGeometry(drag_start_geometry_, drag_edges_, global - drag_start_global_, client_size_, max_size_));
    return;
  }
  const QPoint point = event->position().toPoint();
  surface_.MouseMove(point);
  UpdateCursor(point);
}

void CDlgBase::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const QPoint global = event->globalPosition().toPoint();
  if (event->button() == Qt::LeftButton) {
    // Presses on a resize border start a resize before controls are asked; a press no control
    // takes drags the window only when drag_anywhere is set.
    const Qt::Edges edges = flags_.resizable ? BorderEdgesAt(point, size(), resize_border_) : Qt::Edges();
    if (edges) {
      BeginResize(edges, global);
    } else if (!surface_.LButtonDown(point) && flags_.drag_anywhere) {
      BeginMove(global);
    }
  } else if (event->button() == Qt::RightButton) {
    // A right press on the background always moves the window.
    if (!surface_.RButtonDown(point)) BeginMove(global);
  }
}

void CDlgBase::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // The release that ends a move or resize stops there; the controls never saw its press either.
  if (drag_ != Drag::kNone) {
    drag_ = Drag::kNone;
    return;
  }
  if (event->button() == Qt::LeftButton) surface_.LButtonUp(point);
  if (event->button() == Qt::RightButton) surface_.RButtonUp(point);
  UpdateCursor(point);
}

void CDlgBase::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) surface_.LButtonDblClk(event->position().toPoint());
}

void CDlgBase::wheelEvent(QWheelEvent* event) {
  // Only the vertical angle delta is passed, 120 per notch on a standard wheel.
  surface_.MouseWheel(event->position().toPoint(), event->angleDelta().y());
}

void CDlgBase::leaveEvent(QEvent* event) {
  QDialog::leaveEvent(event);
  OnMouseLeaveWindow();
  surface_.MouseLeave();
  unsetCursor();
}

void CDlgBase::enterEvent(QEnterEvent* event) {
  QDialog::enterEvent(event);
  OnMouseHoverWindow();
}

void CDlgBase::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Before InitUI there are no controls to place.
  if (initialised_) Layout();
}

void CDlgBase::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && initialised_) Layout();
  // When the window loses activation, the control last pressed is told it lost focus.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && surface_.focus() != nullptr) {
    surface_.focus()->OnDeactivate();
  }
}

void CDlgBase::Layout() {
  const QScreen* screen = this->screen();
  // A maximised or screen-sized window has no resize border, so edges there never start a resize.
  const bool full = isMaximized() || (screen != nullptr && size() == screen->size());
  resize_border_ = full ? 0 : kResizeBorder;
  OnLayoutCaption(windowState(), rect());
  OnLayout(windowState(), rect());
  update();
}

void CDlgBase::timerEvent(QTimerEvent* event) {
  if (event->timerId() == animation_timer_.timerId()) {
    // The animation timer stops as soon as a tick changes no control.
    if (!surface_.Tick()) animation_timer_.stop();
    return;
  }
  // Timers started through the timer helper are mapped back to their ids and offered to the
  // controls.
  if (const auto id = TimerIdOf(*event)) {
    OnTimerId(*id);
    return;
  }
  QDialog::timerEvent(event);
}

void CDlgBase::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      OnCancelKey();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter activates the focused control if any, otherwise answers the dialog's default; Space
      // only activates.
      if (!surface_.ActivateKeyboardFocus()) OnConfirmKey();
      return;
    case Qt::Key_Space:
      surface_.ActivateKeyboardFocus();
      return;
    case Qt::Key_Tab:
      surface_.MoveKeyboardFocus(true);
      return;
    case Qt::Key_Backtab:
      surface_.MoveKeyboardFocus(false);
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

bool CDlgBase::focusNextPrevChild(bool next) {
  // Tab walks the windowless controls (an edit window hands Tab back here).
  surface_.MoveKeyboardFocus(next);
  // Focus is pulled back to the dialog so later key presses keep arriving in keyPressEvent.
  setFocus(Qt::TabFocusReason);
  return true;
}

void CDlgBase::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CDlgBase::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Non-local URLs are dropped; PickSkinImage chooses among the remaining paths, and an image
    // that fails to load leaves the background unchanged.
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  event->acceptProposedAction();
  const auto picked = PickSkinImage(paths);
  if (!picked) return;
  const QImage image = art::LoadImageFile(*picked);
  if (!image.isNull()) SetBackgroundImage(image);
}

void CDlgBase::closeEvent(QCloseEvent* event) {
  // The window manager's close goes the way of the close button.
  if (event->spontaneous() && isVisible()) {
    event->ignore();
    OnCancelKey();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace vantrel::ui
