// Takes a picture of the main window for each tab, on a real display (Xvfb),
// so that captions and layout can be looked at:
//   xvfb-run -s "-screen 0 1024x640x24" gui_screenshots OUTDIR

#include "core/common/clock.h"
#include "core/device/clock_ops.h"
#include "core/station.h"
#include "core/store/work_dir_setup.h"
#include "gui/main_window.h"
#include "gui/other_windows.h"
#include "gui/program.h"
#include "gui/station_host.h"
#include "sim/sim_bus.h"
#include "sim/sim_network.h"
#include "sim/switching_port.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace qm;

namespace {
void settle(gui::StationHost &host)
{
    QDeadlineTimer d(3000);
    while (host.busy() && !d.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QDeadlineTimer paint(300);
    while (!paint.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    gui::installTranslations(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    QTemporaryDir tmp;
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    QString error;
    if (!makeWorkDir(dados, &error))
        return 1;

    SystemClock clock;
    sim::SimNetwork network(4);
    sim::SwitchingPort port(std::make_unique<sim::SimBus>(clock, network));
    gui::StationHost host(port, clock, WorkDir{dados});
    gui::MainWindow window(host, port);
    window.move(0, 0);
    window.show();
    window.FormCreate();
    settle(host);

    // A clock read of unit 1 fills the status lines.
    host.run([](Station &s) {
        s.machines.setSelected(1, true);
        s.machines.setCurrentItem(1);
        s.BuildSelection();
        Button10Click(s);
    });
    settle(host);

    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        settle(host);
        const QPixmap shot = window.screen()->grabWindow(0, 0, 0, window.frameGeometry().width() + 40,
                                                        window.frameGeometry().height() + 40);
        shot.save(QDir(out).filePath(QStringLiteral("tab%1_%2.png").arg(i).arg(tabs->tabText(i))));
    }
    // The scheduled-collection window.
    std::vector<gui::HiddenWindow *> others = gui::createOtherWindows(host, &window);
    settle(host);
    for (gui::HiddenWindow *w : others) {
        if (w->objectName() != QLatin1String("FColAut"))
            continue;
        w->move(0, 0);
        w->show();
        settle(host);
        w->grab().save(QDir(out).filePath(QStringLiteral("FColAut.png")));
    }
    for (gui::HiddenWindow *w : others)
        delete w;
    window.close();
    return 0;
}
