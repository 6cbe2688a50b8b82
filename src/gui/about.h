#pragma once
// The About box: the program's name, its version and build date, its licence
// and where its manual is.

#include "build_date.h"

#include <QString>
#include <QStringList>

namespace qm::gui {

inline const QString kAboutTitle = QStringLiteral("Vanteko QM-7305 ModBus RTU RS-485");

// The licence the LICENSE file at the top of the source tree carries.
inline const QString kLicenceName = QStringLiteral("MIT");

// Where the manual is: the manual pages an installed program has, and each
// command's own help.
inline const QStringList kManualLines = {
    QStringLiteral("Manual: man qm7305 e man qm7305-cli"),
    QStringLiteral("Ajuda de um comando: qm7305-cli COMANDO --help"),
};

inline QString aboutText()
{
    return QStringLiteral("Programa mestre da rede QM-7305 ModBus RTU RS-485\nVersao ") + QStringLiteral(QM_VERSION)
           + QStringLiteral(" de ") + QStringLiteral(QM_BUILD_DATE) + QStringLiteral("\nLicenca ") + kLicenceName
           + QStringLiteral("\n\n") + kManualLines.join(QLatin1Char('\n'));
}

} // namespace qm::gui
