#pragma once
// Small builders for the widgets of the main window's tabs: each widget gets
// the object name the operators' texts and the tests refer to.

#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

namespace qm::gui {

// A value field's own button, which Enter in the field presses (a QObject *
// property): Enter in a field never presses the window's default button.
inline constexpr char kEnterButton[] = "qmEnterButton";

template <typename W> W *named(W *w, const char *name)
{
    if (name)
        w->setObjectName(QString::fromLatin1(name));
    return w;
}

inline QPushButton *button(const char *name, const QString &caption, const QString &hint = {})
{
    auto *b = named(new QPushButton(caption), name);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// The same for a name made at run time ("Button3").
inline QPushButton *button(const QString &name, const QString &caption, const QString &hint = {})
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

inline QLineEdit *field(const char *name, const QString &text = {})
{
    auto *e = named(new QLineEdit(text), name);
    e->setMaximumWidth(110);
    return e;
}

inline QLabel *label(const QString &text, const char *name = nullptr) { return named(new QLabel(text), name); }

inline QGroupBox *group(const QString &title, QLayout *layout)
{
    auto *g = new QGroupBox(title);
    g->setLayout(layout);
    return g;
}

} // namespace qm::gui
