// What the main window says to the user, and the names of its timers.
#pragma once

namespace vantrel {

namespace text {
inline constexpr char kProductTip[] = "Qinlu投屏";
inline constexpr char kCastSucceeded[] = "投屏成功!";
inline constexpr char kSwitchSucceeded[] = "切换成功!";
inline constexpr char kCastFailed[] = "投屏失败,请重试";
inline constexpr char kConnecting[] = "投屏连接中,请稍后....";
inline constexpr char kChooseReceiver[] = "请选择需要投屏的设备";
inline constexpr char kNoAudioPort[] = "音频端口获取失败";
inline constexpr char kConnectionLost[] = "与接收端的连接断开，停止投屏";
inline constexpr char kChooseMediaFirst[] = "请先选择影音文件";
inline constexpr char kChooseAppFirst[] = "请先选择应用程序";
inline constexpr char kModeLocked[] = "正在投屏中,无法切换模式";
// The chosen media file is no longer there (moved or deleted).
inline constexpr char kMediaFileMissing[] = "文件不存在,请重新选择";
inline constexpr char kSwitchTo[] = "切换到：\n";
inline constexpr char kRemoveWhileCasting[] = "正在投屏中\n删除文件将退出投屏";
inline constexpr char kPhoneFeatureClosed[] = "此功能尚未开放，敬请留意";
inline constexpr char kPhoneWaiting[] = "等待手机连接";
inline constexpr char kPhoneConnected[] = "手机已连接";
// Pop-up list items.
inline constexpr char kTrayOpen[] = "打开Qinlu投屏";
inline constexpr char kTrayExit[] = "退出";
inline constexpr char kMenuSettings[] = "设置";
inline constexpr char kMenuAboutUs[] = "关于我们";
}  // namespace text

// How long the message line shows a text unless said otherwise.
inline constexpr int kMessageMilliseconds = 3000;

// The main window's timers; each is one-shot (its handler kills it first).
namespace timer {
inline constexpr int kHelpPages = 1;         // first run: the help pages
inline constexpr int kSearchDone = 2;        // discovery had its time: show what it found
inline constexpr int kSettleCastButton = 3;  // the cast button settles (stops its animation)
inline constexpr int kStartCasting = 4;      // cast to the newly chosen receiver
inline constexpr int kOpenPhoneReceiver = 5; // after an automatic restart
inline constexpr int kNoNetworkView = 6;     // after a network loss
inline constexpr int kStartResponder = 7;
inline constexpr int kStartBrowsing = 8;
inline constexpr int kClearPhoneStatus = 9;
}  // namespace timer

}  // namespace vantrel
