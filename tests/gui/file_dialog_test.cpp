// The dialog that asks where to save speaks Portuguese whatever the system's
// language: its captions, its buttons, the types of the entries and their dates.

#include "gui/file_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace qm::gui {
namespace {

// The test builds a real save dialog over a temporary directory that holds one folder and one CSV
// file, so the detail view shows one folder row and one file row. It then collects every visible
// caption, button text, tooltip, column header, entry type and date, and checks each against a
// list of English words.
TEST(FileDialog, EveryTextIsPortuguese)
{
    QTemporaryDir tmp;
    // The empty folder and the empty file created here give exactly the two rows waited for below,
    // and the two types "Pasta" and "Arquivo CSV".
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("relatorios")));
    QFile f(tmp.filePath(QStringLiteral("maquinas.csv")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    std::unique_ptr<QFileDialog> d(makeSaveDialog(nullptr, QStringLiteral("Exportar"),
                                                  tmp.filePath(QStringLiteral("tabela.csv")),
                                                  QStringLiteral("CSV (*.csv)")));
    // Detail mode shows the type and date columns, which are read below as columns 2 and 3.
    d->setViewMode(QFileDialog::Detail);
    d->show();
    auto *tree = d->findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    QAbstractItemModel *model = tree->model();
    // The model fills in asynchronously, so the test waits until the root index has two rows
    // before reading anything; the wait gives up after 5000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(tree->rootIndex()) == 2; }, 5000));

    QStringList texts;
    for (auto *l : d->findChildren<QLabel *>())
        if (l->isVisibleTo(d.get()))
            texts << l->text();
    for (auto *b : d->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(d.get()))
            texts << b->text() << b->toolTip();
    for (int c = 0; c < model->columnCount(); ++c)
        texts << model->headerData(c, Qt::Horizontal).toString();
    QStringList types, dates;
    for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r) {
        types << model->index(r, 2, tree->rootIndex()).data().toString();
        dates << model->index(r, 3, tree->rootIndex()).data().toString();
    }
    // Sorting makes the check independent of whether the model lists the folder or the file first.
    types.sort();
    EXPECT_EQ(types, QStringList({"Arquivo CSV", "Pasta"}));
    // Both entries were created during this test, so each date must start with today's date in the
    // default QLocale's short format.
    const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (const QString &date : dates)
        EXPECT_TRUE(date.startsWith(today)) << date.toStdString();
    texts << types << dates;

    // Matching is case-sensitive, and the word boundaries stop a short word from matching inside a
    // longer one; "Mar" in "Marco", for example, does not count.
    static const QRegularExpression english(
        QStringLiteral("\\b(Folder|File|Files|Name|Size|Type|Kind|Date|Modified|Save|Cancel|Open|Look in|Back|"
                       "Forward|Parent|Create|New|Detail|List|Computer|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|"
                       "Dec|AM|PM)\\b"));
    for (const QString &t : texts)
        EXPECT_FALSE(english.match(t).hasMatch()) << t.toStdString();
}

} // namespace
} // namespace qm::gui
