// The library's C calls over one Player for the process.
#include "receiver/player/mirelo.h"
#include "receiver/player/player.h"

namespace {

receiver::player::Player& ThePlayer() {
  static receiver::player::Player player;
  return player;
}

}  // namespace

extern "C" {

int kestraStatusHandle(int type, int value) {
  ThePlayer().OnStatus(type, value);
  return 0;
}

void outputStream(const TarnelrMedia* media) {
  if (media != nullptr) ThePlayer().Play(*media);
}

}  // extern "C"
