/*
 * Plays an alert wave file in a loop through one QSoundEffect, which the player owns and creates
 * on the first start. isPlayableWave checks the file header before anything plays. startLoop and
 * stop do their work directly on the player's own thread; from any other thread they post it there
 * and block until it has run.
 */
#include "gui/sound_player.h"

#include <QFile>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>

namespace qm::gui {

QtSoundPlayer::QtSoundPlayer(QObject *parent) : QObject(parent) {}

bool isPlayableWave(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(12);
    // Only the header is checked: bytes 0-3 must be "RIFF" and bytes 8-11 "WAVE". A file shorter
    // than 12 bytes fails.
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

bool QtSoundPlayer::startLoop(const QString &path)
{
    if (!isPlayableWave(path))
        return false;
    auto start = [this, path] {
        if (!effect_)
            effect_ = new QSoundEffect(this);
        effect_->setSource(QUrl::fromLocalFile(path));
        effect_->setLoopCount(QSoundEffect::Infinite);
        effect_->play();
    };
    if (QThread::currentThread() == thread())
        start();
    else
        QMetaObject::invokeMethod(this, start, Qt::BlockingQueuedConnection);
    return true;
}

void QtSoundPlayer::stop()
{
    auto halt = [this] {
        if (effect_)
            effect_->stop();
    };
    if (QThread::currentThread() == thread())
        halt();
    else
        QMetaObject::invokeMethod(this, halt, Qt::BlockingQueuedConnection);
}

} // namespace qm::gui
