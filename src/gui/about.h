#pragma once
// The About box: the program's name, its version and build date, its licence
// and the maker's contact lines.

#include "build_date.h"

#include <QString>
#include <QStringList>

namespace qm::gui {

inline const QString kAboutTitle = QStringLiteral("Vanteko QM-7305 ModBus RTU RS-485");

// The licence the LICENSE file at the top of the source tree carries.
inline const QString kLicenceName = QStringLiteral("MIT");

// The maker's contact lines (web address, e-mail, telephone). To be filled in
// with the maker's own before a release.
inline const QStringList kMakerContact = {
    QStringLiteral("www.vanteko.com.br (a definir)"),
    QStringLiteral("contato@vanteko.com.br (a definir)"),
    QStringLiteral("Tel.: (00) 0000-0000 (a definir)"),
};

inline QString aboutText()
{
    return QStringLiteral("Programa mestre da rede QM-7305 ModBus RTU RS-485\nVersao ") + QStringLiteral(QM_VERSION)
           + QStringLiteral(" de ") + QStringLiteral(QM_BUILD_DATE) + QStringLiteral("\nLicenca ") + kLicenceName
           + QStringLiteral("\n\n") + kMakerContact.join(QLatin1Char('\n'));
}

} // namespace qm::gui
