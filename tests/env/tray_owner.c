/* A minimal notification area for test X servers: owns the screen's
 * _NET_SYSTEM_TRAY_S<n> selection, so that programs see a system tray, and
 * docks each icon that asks (SYSTEM_TRAY_REQUEST_DOCK) into a small strip at
 * the top right of the screen, where it can be seen and clicked.
 * Prints "ready" once it owns the selection, then the id of each docked icon.
 * Ends on SIGTERM or when the X server goes. Build: cc tray_owner.c -lX11 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

enum { kIconSize = 24, kMaxIcons = 16, kSystemTrayRequestDock = 0 };

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "tray_owner: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  char selection_name[32];
  snprintf(selection_name, sizeof selection_name, "_NET_SYSTEM_TRAY_S%d", screen);
  const Atom selection = XInternAtom(display, selection_name, False);
  const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom manager = XInternAtom(display, "MANAGER", False);
  const Atom orientation = XInternAtom(display, "_NET_SYSTEM_TRAY_ORIENTATION", False);

  /* The strip: override-redirect, so no window manager moves or frames it. */
  XSetWindowAttributes attributes;
  memset(&attributes, 0, sizeof attributes);
  attributes.override_redirect = True;
  attributes.background_pixel = 0x2b2f36;
  const int width = kIconSize * kMaxIcons;
  const Window strip = XCreateWindow(display, root, DisplayWidth(display, screen) - width, 0, width, kIconSize, 0,
                                     CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                     &attributes);
  const long horizontal = 0;
  XChangeProperty(display, strip, orientation, XA_CARDINAL, 32, PropModeReplace, (const unsigned char*)&horizontal, 1);
  XMapRaised(display, strip);
  XSetSelectionOwner(display, selection, strip, CurrentTime);
  if (XGetSelectionOwner(display, selection) != strip) {
    fprintf(stderr, "tray_owner: %s is owned by another program\n", selection_name);
    return 1;
  }
  /* Clients that started first learn about the new tray from this. */
  XClientMessageEvent announce;
  memset(&announce, 0, sizeof announce);
  announce.type = ClientMessage;
  announce.window = root;
  announce.message_type = manager;
  announce.format = 32;
  announce.data.l[0] = CurrentTime;
  announce.data.l[1] = (long)selection;
  announce.data.l[2] = (long)strip;
  XSendEvent(display, root, False, StructureNotifyMask, (XEvent*)&announce);
  XFlush(display);
  printf("ready\n");
  fflush(stdout);

  int docked = 0;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear) return 0; /* another tray took over */
    if (event.type != ClientMessage || event.xclient.message_type != opcode) continue;
    if (event.xclient.data.l[1] != kSystemTrayRequestDock || docked >= kMaxIcons) continue;
    const Window icon = (Window)event.xclient.data.l[2];
    XReparentWindow(display, icon, strip, docked * kIconSize, 0);
    XResizeWindow(display, icon, kIconSize, kIconSize);
    XMapRaised(display, icon);
    XFlush(display);
    ++docked;
    printf("docked 0x%lx\n", (unsigned long)icon);
    fflush(stdout);
  }
}
