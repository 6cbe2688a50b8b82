#pragma once
// The alert sound through Qt Multimedia: a wave file played in a loop until
// stopped. Made on the GUI thread; the station thread's calls are handed over.

#include "core/faults/fault_poll.h"

#include <QObject>

class QSoundEffect;

namespace qm::gui {

class QtSoundPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit QtSoundPlayer(QObject *parent = nullptr);
    bool startLoop(const QString &path) override;
    void stop() override;

private:
    QSoundEffect *effect_ = nullptr; // made at the first alert
};

// A wave file the player can take: it exists and is a RIFF/WAVE file.
bool isPlayableWave(const QString &path);

} // namespace qm::gui
