#pragma once
// What the main window shows, kept by core: status lines, fields, check boxes,
// the progress bar. Fields are named by the object names of their widgets, so a
// window mirrors a change by looking the widget up, and tests assert it directly.

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

namespace qm {

// The status lines of the main window.
inline const QString kLabel1 = QStringLiteral("Label1");
inline const QString kLabel2 = QStringLiteral("Label2");
inline const QString kLabel3 = QStringLiteral("Label3");
inline const QString kEdit1 = QStringLiteral("Edit1");
inline const QString kEdit2 = QStringLiteral("Edit2");
inline const QString kEdit3 = QStringLiteral("Edit3");

class ViewState : public QObject {
    Q_OBJECT
public:
    explicit ViewState(QObject *parent = nullptr);

    QString text(const QString &name) const;
    void setText(const QString &name, const QString &value);

    // A colour name ("red"); empty text = the widget's default colour.
    QString color(const QString &name) const;
    void setColor(const QString &name, const QString &c);

    bool checked(const QString &name) const;
    void setChecked(const QString &name, bool on);

    int value(const QString &name) const;
    void setValue(const QString &name, int v);

    // Progress bar (range 0 to 100): step-by clamps to the range.
    void stepProgress(const QString &name, int by);

signals:
    void textChanged(const QString &name, const QString &value);
    void colorChanged(const QString &name, const QString &c);
    void checkedChanged(const QString &name, bool on);
    void valueChanged(const QString &name, int v);

private:
    mutable QMutex mutex_;
    QHash<QString, QString> texts_;
    QHash<QString, QString> colors_;
    QHash<QString, bool> checks_;
    QHash<QString, int> values_;
};

} // namespace qm
