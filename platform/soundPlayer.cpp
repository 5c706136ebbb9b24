// orvena-sound: the sound player, a module the app loads after its first frame, so that Qt
// Multimedia and the audio libraries beneath it are neither loaded nor bound before the window
// shows. The engine reaches it through these three functions alone.
#include <QSoundEffect>
#include <QUrl>

#define ORVENA_SOUND_EXPORT extern "C" __attribute__((visibility("default")))

ORVENA_SOUND_EXPORT void* orvenaSoundOpen(const char* path) {
  auto* fx = new QSoundEffect;
  fx->setSource(QUrl::fromLocalFile(QString::fromUtf8(path)));
  return fx;
}

ORVENA_SOUND_EXPORT void orvenaSoundPlay(void* fx) { static_cast<QSoundEffect*>(fx)->play(); }

ORVENA_SOUND_EXPORT void orvenaSoundClose(void* fx) { delete static_cast<QSoundEffect*>(fx); }
