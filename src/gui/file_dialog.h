#pragma once
// The file dialog the program asks for a file to write with: Qt's own dialog,
// never the desktop's, so that it speaks Portuguese whatever the system's
// language is (Qt's translations are installed at start; the types of the
// entries and their dates are given here in the program's locale).

#include <QFileDialog>

namespace qm::gui {

// A dialog to save a file, ready to be shown; the caller owns it.
QFileDialog *makeSaveDialog(QWidget *parent, const QString &caption, const QString &suggestion, const QString &filter);
// Runs that dialog; an empty text when the operator cancelled.
QString askSaveFileName(QWidget *parent, const QString &caption, const QString &suggestion, const QString &filter);
// The same dialog to choose an existing file to read.
QString askOpenFileName(QWidget *parent, const QString &caption, const QString &filter);

} // namespace qm::gui
