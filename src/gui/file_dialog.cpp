#include "gui/file_dialog.h"

#include <QAbstractFileIconProvider>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace qm::gui {

namespace {

// Qt's own texts for the type of an entry are not translated.
class IconProvider final : public QFileIconProvider {
public:
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QStringLiteral("Pasta");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Arquivo") : QStringLiteral("Arquivo %1").arg(suffix.toUpper());
    }
};

// The file list writes its dates in the system's locale (English under C):
// they are written again in the program's.
class LocalDates final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == 3) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel()))
                return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

QFileDialog *makeSaveDialog(QWidget *parent, const QString &caption, const QString &suggestion, const QString &filter)
{
    auto *d = new QFileDialog(parent, caption, suggestion, filter);
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    // One for the program: the dialog's file list asks it from its own thread,
    // which may outlive the dialog's destruction by a moment.
    static IconProvider icons;
    d->setIconProvider(&icons);
    d->setProxyModel(new LocalDates(d));
    return d;
}

QString askSaveFileName(QWidget *parent, const QString &caption, const QString &suggestion, const QString &filter)
{
    QFileDialog *d = makeSaveDialog(parent, caption, suggestion, filter);
    QString path;
    if (d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty())
        path = d->selectedFiles().first();
    delete d;
    return path;
}

QString askOpenFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    QFileDialog *d = makeSaveDialog(parent, caption, QString(), filter);
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setFileMode(QFileDialog::ExistingFile);
    QString path;
    if (d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty())
        path = d->selectedFiles().first();
    delete d;
    return path;
}

} // namespace qm::gui
