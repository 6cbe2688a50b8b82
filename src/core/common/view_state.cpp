/*
 * Holds the window's texts, colours, check states and integer values in four maps keyed by widget
 * name, all behind one mutex. Each setter emits its change signal after storing. Unknown names
 * read as empty, false or 0.
 */
#include "core/common/view_state.h"

#include <algorithm>

namespace qm {

ViewState::ViewState(QObject *parent) : QObject(parent)
{
    // The three status lines start with placeholder texts rather than empty ones.
    texts_.insert(kLabel1, QStringLiteral("Info1"));
    texts_.insert(kLabel2, QStringLiteral("Info2"));
    texts_.insert(kLabel3, QStringLiteral("Info3"));
}

QString ViewState::text(const QString &name) const
{
    QMutexLocker lock(&mutex_);
    return texts_.value(name);
}

void ViewState::setText(const QString &name, const QString &value)
{
    {
        QMutexLocker lock(&mutex_);
        texts_.insert(name, value);
    }
    // The lock is released before the emit, because a directly connected slot that calls text()
    // would otherwise lock the non-recursive mutex a second time.
    emit textChanged(name, value);
}

QString ViewState::color(const QString &name) const
{
    QMutexLocker lock(&mutex_);
    return colors_.value(name);
}

void ViewState::setColor(const QString &name, const QString &c)
{
    {
        QMutexLocker lock(&mutex_);
        colors_.insert(name, c);
    }
    emit colorChanged(name, c);
}

bool ViewState::checked(const QString &name) const
{
    QMutexLocker lock(&mutex_);
    return checks_.value(name, false);
}

void ViewState::setChecked(const QString &name, bool on)
{
    {
        QMutexLocker lock(&mutex_);
        checks_.insert(name, on);
    }
    emit checkedChanged(name, on);
}

int ViewState::value(const QString &name) const
{
    QMutexLocker lock(&mutex_);
    return values_.value(name, 0);
}

void ViewState::setValue(const QString &name, int v)
{
    {
        QMutexLocker lock(&mutex_);
        values_.insert(name, v);
    }
    emit valueChanged(name, v);
}

void ViewState::stepProgress(const QString &name, int by)
{
    // For example, 95 stepped by 10 gives 100, and 3 stepped by -5 gives 0.
    setValue(name, std::clamp(value(name) + by, 0, 100));
}

} // namespace qm
