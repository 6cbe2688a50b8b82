#include "gui/program.h"

#include <QCoreApplication>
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

bool installTranslations(QCoreApplication &app)
{
    auto *qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

} // namespace qm::gui
