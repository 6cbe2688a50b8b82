#pragma once
// The communication log in a read-only window of the program's own: it follows
// the lines as they are appended, starts over when the file is emptied, and
// copies its text to the clipboard. No other process is started or ended.

#include <QWidget>

class QFileSystemWatcher;
class QPlainTextEdit;
class QTimer;

namespace qm::gui {

class LogViewer : public QWidget {
    Q_OBJECT
public:
    explicit LogViewer(const QString &path, QWidget *parent = nullptr);

    QString text() const;

public slots:
    // Reads what was appended since the last read (all of it after the file shrank).
    void follow();
    void copyClick();

signals:
    // Closed by its title-bar button.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString path_;
    qint64 read_ = 0;
    QPlainTextEdit *view_;
    QFileSystemWatcher *watcher_;
    QTimer *poll_;
};

} // namespace qm::gui
