#pragma once
// The machine list: entry n names the machine at slave address n; entry 0,
// "Tx_Todas", stands for all units (broadcast address 0). The list box shows it;
// core keeps the entries, which of them are selected and the focused entry.

#include <QString>
#include <QStringList>
#include <QVector>

namespace qm {

class MachineList {
public:
    const QStringList &names() const { return names_; }
    int count() const { return int(names_.size()); }
    QString name(int index) const { return index >= 0 && index < count() ? names_[index] : QString(); }

    void setNames(const QStringList &names);
    void append(const QString &name);
    void rename(int index, const QString &name);
    void remove(int index);

    bool isSelected(int index) const { return index >= 0 && index < selected_.size() && selected_[index]; }
    void setSelected(int index, bool on);
    void clearSelection();

    // The focused entry (the one last clicked); -1 when none.
    int currentItem() const { return current_; }
    void setCurrentItem(int index) { current_ = index >= 0 && index < count() ? index : -1; }

    bool load(const QString &path);
    bool save(const QString &path) const;

private:
    QStringList names_;
    QVector<bool> selected_;
    int current_ = -1;
};

} // namespace qm
