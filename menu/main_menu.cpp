// Start-up and the main menu; the menu wait that every menu of the program shares.
#include "menu/menu.h"
#include "platform/platform.h"

std::uint8_t MenuRunning;

void GalveroMain() {
  PictureBuffer = static_cast<std::uint8_t*>(HeapAlloc(kPictureBufferBytes));
  if (PictureBuffer == nullptr) RunError(203);
  MainMenu();
  PlatformExit(0);
}

std::uint8_t MenuWait(std::string_view screen, std::string_view keys) {
  for (;;) {
    // At rest until a key (which ends the wait at once) or the slide show's time.
    if (AwaitKey(IdleWaitMs())) {
      // A key without a character comes as 0 and then its scan code: the 0 is dropped here and
      // the scan code is taken like a character (Alt+N, scan code 49, acts as 1).
      std::uint8_t key = ReadKeyCode();
      if (key != 0 && keys.find(static_cast<char>(key)) != std::string_view::npos) return key;
    } else {
      IdleCheck(screen);
    }
  }
}

void MainMenu() {
  IntroSequence();
  do {
    IdleStart = ClockSeconds();
    MenuRunning = 1;
    ShowScreen("menufile\\menu");
    std::uint8_t key = MenuWait("menufile\\menu", "12345");
    FadeOut();
    switch (key) {
      case '1':  // the art text viewer
        ArtMenu();
        break;
      case '2':  // the picture gallery
        GalleryMenu();
        break;
      case '3':  // the music menu
        MusicMenu();
        break;
      case '4':  // the info viewer
        RunCompanion();
        break;
      case '5':
        OutroSequence();
        MenuRunning = 0;
        break;
    }
  } while (MenuRunning != 0);
}
