// CDlgBase: a borderless, self-drawn dialog that hosts windowless controls.
// It paints a background colour (and an optional background image), then
// the controls' buffers; routes the mouse to the hot, focus and captured
// controls; moves when dragged anywhere on its background; resizes from its
// edges when resizable; minimises to the taskbar or hides; takes a dropped
// image as its skin; and runs the controls' timers and animations.
//
// Notifications arrive as posted events: 6024 from its controls (1000
// minimise, 1002 close, anything else OnMessage) and 6124 from pop-ups and
// child dialogs (OnChildMessage).
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <memory>

#include "app/ui/controls/control_host.h"
#include "app/ui/controls/message_interface.h"
#include "app/ui/controls/image_ops.h"
#include "app/ui/host/control_surface.h"
#include "app/ui/host/timer.h"
#include "app/ui/host/window_frame.h"

namespace vantrel::ui {

class CDropDlg;

// The program's icon (window and tray) at 1x and 2x.
QIcon ProgramIcon();

inline constexpr int kMinimizeButtonId = 1000;
inline constexpr int kCloseButtonId = 1002;
inline constexpr int kMaximizeButtonId = 1003;
// Dialog results.
inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 2;
// The product name every window carries as its title.
inline constexpr char kWindowTitle[] = "Qinlu投屏";

struct DialogFlags {
  bool resizable = false;            // edges resize the window
  bool drag_anywhere = true;         // a press on the background moves the window
  bool minimise_to_taskbar = false;  // else minimising hides the window
};

class CDlgBase : public QDialog, public CTimer, public CMessageInterface, public ControlHost {
  Q_OBJECT

 public:
  CDlgBase(QWidget* owner, const QSize& client_size, DialogFlags flags);
  ~CDlgBase() override;

  // Lays the controls out and centres the window over its owner, or on the
  // primary screen without a shown owner (once); DoModal and Open call it.
  void EnsureInitialised();
  // Runs the dialog modally; returns its result.
  int DoModal();
  // Shows it without blocking.
  void Open();
  // Ends the dialog with `result`.
  void EndDialog(int result) { done(result); }

  // Notifications to the owner window (6124) with this id; 0 = none.
  void SetOwnerNotify(QObject* owner, int notify_id);

  // Controls.
  template <class T, class... Args>
  T* AddControl(ControlList list, int id, const QRect& rect, Args&&... args) {
    return surface_.Add(list, std::make_unique<T>(*this, *this, id, rect, std::forward<Args>(args)...));
  }
  CControlBase* GetControl(int id) const { return surface_.Find(id); }
  template <class T>
  T* GetControlAs(int id) const {
    return dynamic_cast<T*>(surface_.Find(id));
  }
  const ControlSurface& surface() const { return surface_; }
  ControlSurface& surface() { return surface_; }

  virtual QRect GetControlRect(int id) const;
  virtual void SetControlRect(CControlBase* control, const QRect& rect);
  void SetControlRectById(int id, const QRect& rect) { SetControlRect(GetControl(id), rect); }
  virtual void SetControlVisible(CControlBase* control, bool visible);
  void SetControlVisibleById(int id, bool visible) { SetControlVisible(GetControl(id), visible); }
  virtual void SetControlDisabled(CControlBase* control, bool disabled);
  void SetControlDisabledById(int id, bool disabled) { SetControlDisabled(GetControl(id), disabled); }

  // Background.
  void SetBackgroundColour(QColor colour);
  // A one-pixel frame around the window (none when invalid).
  void SetBorderColour(QColor colour) { border_colour_ = colour; update(); }
  QColor background_colour() const { return background_colour_; }
  // A new background picture: its average colour becomes the skin colour.
  void SetBackgroundImage(const QImage& image);
  bool has_background_image() const { return !background_image_.isNull(); }
  Hsl background_hsl() const { return background_hsl_; }
  int resize_border() const { return resize_border_; }
  const DialogFlags& flags() const { return flags_; }
  QSize initial_client_size() const { return client_size_; }
  void SetMaximumClientSize(const QSize& size) { max_size_ = size; }
  bool initialised() const { return initialised_; }

  // ControlHost
  QWidget* HostWidget() override { return this; }
  void SetTimer(int id, int interval_ms) override { CTimer::SetTimer(id, interval_ms); }
  void KillTimer(int id) override { CTimer::KillTimer(id); }
  void RequestAnimation() override;
  void OpenDropList(const DropListRequest& request) override;
  qreal DevicePixelRatio() const override;
  // Opens a pop-up list (a menu) at a screen position; the choice comes back
  // to OnChildMessage as (popup_id, 2, IndexPayload(index)).
  void OpenPopupMenu(int popup_id, const QPoint& screen_pos, int width, int row_height, const QStringList& items);
  CDropDlg* drop_list() const { return drop_list_.get(); }
  // Closes an open drop-down list; the control that opened it hears "no choice".
  void CloseDropList();

  // CMessageInterface
  void InvalidateArea(const QRect& area, CControlBase* control) override;

 protected:
  // Creates the controls for the client rectangle.
  virtual void InitUI(const QRect& client) = 0;
  // The window changed size (after the caption was laid out).
  virtual void OnLayout(Qt::WindowStates state, const QRect& client) = 0;
  // Moves the caption buttons; the base keeps the maximise button at the top right.
  virtual void OnLayoutCaption(Qt::WindowStates state, const QRect& client);
  // A pop-up or child dialog reported.
  virtual void OnChildMessage(int popup_id, int code, const QByteArray& data) = 0;
  // A window timer that no control took.
  virtual bool OnTimerId(int id);
  // Paints what lies between the background and the controls (nothing by default).
  virtual void PaintContent(QPainter& /*painter*/, const QRect& /*client*/, const QRect& /*update*/) {}
  // The skin colour changed (from a dropped background).
  virtual void SetSkinColor(const Hsl& /*hsl*/, QColor /*colour*/) {}
  virtual void OnClose();
  virtual void OnMinimize();
  // True when the window is now maximised.
  virtual bool OnMaximize();
  virtual void OnMinimizeClicked(int code);
  virtual void OnCloseClicked(int code);
  virtual void OnMouseLeaveWindow() {}
  virtual void OnMouseHoverWindow() {}
  // Keyboard: Enter (when no control has the keyboard focus) and Esc.
  virtual void OnConfirmKey() {}
  virtual void OnCancelKey() { OnClose(); }

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void reject() override { OnCancelKey(); }

 private:
  // Window drag and resize without a window manager's frame.
  void BeginMove(const QPoint& global);
  void BeginResize(Qt::Edges edges, const QPoint& global);
  void UpdateCursor(const QPoint& point);
  void Layout();

  DialogFlags flags_;
  QSize client_size_;
  QSize max_size_;
  QColor background_colour_ = QColor(0xBA, 0xE2, 0xEF);
  Hsl background_hsl_;
  QImage background_image_;
  QColor border_colour_;
  int resize_border_ = kResizeBorder;
  ControlSurface surface_;
  QBasicTimer animation_timer_;
  bool initialised_ = false;
  QPointer<QObject> owner_notify_target_;
  int owner_notify_id_ = 0;
  std::unique_ptr<CDropDlg> drop_list_;
  // Moving or resizing by hand (platforms without a system move).
  enum class Drag { kNone, kMove, kResize } drag_ = Drag::kNone;
  Qt::Edges drag_edges_;
  QPoint drag_start_global_;
  QRect drag_start_geometry_;
};

}  // namespace vantrel::ui
