/*
 * Holds the machine names together with one selection flag per entry and a focused index. Every
 * change keeps the flags as long as the names, and keeps the focus in range or at -1.
 */
#include "core/settings/machine_list.h"

#include "core/common/text_file.h"

namespace qm {

void MachineList::setNames(const QStringList &names)
{
    names_ = names;
    selected_ = QVector<bool>(names.size(), false);
    // The focus survives a new list only while its index still exists.
    if (current_ >= count())
        current_ = -1;
}

void MachineList::append(const QString &name)
{
    names_.append(name);
    selected_.append(false);
}

void MachineList::rename(int index, const QString &name)
{
    if (index >= 0 && index < count())
        names_[index] = name;
}

void MachineList::remove(int index)
{
    if (index < 0 || index >= count())
        return;
    names_.removeAt(index);
    selected_.removeAt(index);
    // Removing the last entry moves the focus to the new last entry; emptying the list sets it to
    // -1.
    if (current_ >= count())
        current_ = count() - 1;
}

void MachineList::setSelected(int index, bool on)
{
    if (index >= 0 && index < selected_.size())
        selected_[index] = on;
}

void MachineList::clearSelection() { selected_.fill(false); }

bool MachineList::load(const QString &path)
{
    auto lines = readTextLines(path);
    if (!lines)
        return false;
    setNames(*lines);
    return true;
}

bool MachineList::save(const QString &path) const { return writeTextLines(path, names_); }

} // namespace qm
