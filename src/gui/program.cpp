#include "gui/program.h"

#include "core/common/work_dir.h"
#include "core/store/work_dir_setup.h"
#include "gui/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

namespace qm::gui {

std::optional<Options> parseOptions(const QStringList &args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--dados") && i + 1 < args.size()) {
            o.dados = args[++i];
        } else if (a == QLatin1String("--simulate") && i + 1 < args.size()) {
            bool ok = false;
            o.simulate = args[++i].toInt(&ok);
            if (!ok || o.simulate < 1 || o.simulate > 247)
                return std::nullopt;
        } else if (a == QLatin1String("--fixed-timing")) {
            o.fixedTiming = true;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

QString usage()
{
    return QStringLiteral("Uso: qm7305 [--dados DIR] [--simulate N] [--fixed-timing]\n"
                          "  --dados DIR      diretorio de trabalho (padrao: dados ao lado do programa)\n"
                          "  --simulate N     oferece a porta SIM com N unidades simuladas (1 a 247)\n"
                          "  --fixed-timing   usa as esperas fixas em vez de terminar a leitura ao chegar a resposta\n");
}

QString missingWorkDirQuestion(const QString &dir)
{
    return QStringLiteral("Nao foi encontrado o arquivo %1. E021\n\nO diretorio de trabalho %2 nao existe. "
                          "Criar um diretorio de trabalho novo nesse local?")
        .arg(QDir::toNativeSeparators(WorkDir{dir}.machineListPath()), QDir::toNativeSeparators(dir));
}

bool offerMissingWorkDir(const QString &dir, Dialogs &dialogs, bool *made)
{
    if (made)
        *made = false;
    if (QDir(dir).exists())
        return true;
    if (dialogs.question(missingWorkDirQuestion(dir), Buttons::YesNo, DefaultButton::Affirm) != Answer::Yes)
        return false;
    QString error;
    if (!makeWorkDir(dir, &error)) {
        dialogs.message(QStringLiteral("Nao foi possivel criar o diretorio de trabalho %1: %2")
                            .arg(QDir::toNativeSeparators(dir), error));
        return false;
    }
    if (made)
        *made = true;
    return true;
}

bool installTranslations(QCoreApplication &app)
{
    auto *qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

Program::Program(Port &port, Clock &clock, WorkDir dir, Timing timing)
    : host_(port, clock, std::move(dir), timing), form1_(host_, port)
{
    // Closing the main window ends the program. Qt's own rule (the last visible
    // window closed) misses a window that hid at once and closed only when the
    // operation under way had ended. Queued, so that the close has finished.
    QObject::connect(&form1_, &MainWindow::closed, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
}

Program::~Program() = default;

void Program::start()
{
    form1_.FormCreate();
    for (HiddenWindow *w : createOtherWindows(host_, &form1_))
        others_.emplace_back(w);
    form1_.show();
}

} // namespace qm::gui
