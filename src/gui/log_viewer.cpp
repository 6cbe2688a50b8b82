/*
 * Shows a text file in a read-only window and appends what is added to it. follow reads from
 * offset read_ up to the last complete line, driven by a file watcher and by a one-second poll
 * that runs only while the window is shown. Showing starts over from the file's start, a file that
 * shrank or cannot be opened empties the view, and copying takes the selection or else the whole
 * text.
 */
#include "gui/log_viewer.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace qm::gui {

LogViewer::LogViewer(const QString &path, QWidget *parent)
    : QWidget(parent, Qt::Window), path_(path), view_(new QPlainTextEdit), watcher_(new QFileSystemWatcher(this)),
      poll_(new QTimer(this))
{
    setObjectName(QStringLiteral("LogViewer"));
    setWindowTitle(QFileInfo(path).fileName());
    // Closing this window alone does not end the application when it is the last one shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(640, 360);
    view_->setObjectName(QStringLiteral("LogText"));
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *copy = new QPushButton(QStringLiteral("Copiar"));
    copy->setObjectName(QStringLiteral("btCopiar"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copy);
    auto *v = new QVBoxLayout(this);
    v->addWidget(view_);
    v->addLayout(buttons);
    connect(copy, &QPushButton::clicked, this, &LogViewer::copyClick);
    // The watcher is quick; the poll also catches a file that was missing or replaced.
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &LogViewer::follow);
    connect(poll_, &QTimer::timeout, this, &LogViewer::follow);
    poll_->setInterval(1000);
}

QString LogViewer::text() const { return view_->toPlainText(); }

void LogViewer::follow()
{
    // A file removed or replaced drops out of the watcher's list; once it exists again it is
    // watched again.
    if (!watcher_->files().contains(path_) && QFileInfo::exists(path_))
        watcher_->addPath(path_);
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) {
        // The view is cleared only when something is shown, so an absent file does not clear it on
        // every poll.
        if (read_ > 0 || !view_->document()->isEmpty())
            view_->clear();
        read_ = 0;
        return;
    }
    // A file shorter than what was read was emptied or replaced: everything is read again.
    if (f.size() < read_) {
        view_->clear();
        read_ = 0;
    }
    if (f.size() == read_)
        return;
    f.seek(read_);
    QByteArray bytes = f.readAll();
    // Only whole lines; the rest waits for its line end.
    const qsizetype end = bytes.lastIndexOf('\n');
    if (end < 0)
        return;
    // With "a\nb" read, end is 1: "a\n" is kept and read_ grows by 2, so "b" is read again with
    // its line end.
    bytes.truncate(end + 1);
    read_ += bytes.size();
    QScrollBar *bar = view_->verticalScrollBar();
    // Checked before appending: the view follows new lines only if it was already at the bottom.
    const bool atEnd = bar->value() == bar->maximum();
    QString text = QString::fromUtf8(bytes);
    text.remove(QLatin1Char('\r'));
    // appendPlainText starts a new paragraph itself, so a final line end would leave a blank line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    view_->appendPlainText(text);
    if (atEnd)
        bar->setValue(bar->maximum());
}

void LogViewer::copyClick()
{
    QString selected = view_->textCursor().selectedText();
    // Qt's selectedText separates paragraphs with U+2029, which becomes a line end on the
    // clipboard.
    QGuiApplication::clipboard()->setText(selected.isEmpty() ? view_->toPlainText()
                                                             : selected.replace(QChar(0x2029), QLatin1Char('\n')));
}

void LogViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every showing reads the file from its start into an empty view.
    view_->clear();
    read_ = 0;
    follow();
    poll_->start();
}

void LogViewer::hideEvent(QHideEvent *event)
{
    // The poll stops while hidden, but the watcher stays connected.
    poll_->stop();
    QWidget::hideEvent(event);
}

void LogViewer::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    emit closed();
}

} // namespace qm::gui
