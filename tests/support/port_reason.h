#pragma once
// The coded message of a port that could not be opened, followed by the port's reason.

#include <QString>

namespace qm::test {
inline QString withReason(const QString &coded, const QString &reason = QStringLiteral("dispositivo nao encontrado"))
{
    return coded + QStringLiteral("\nMotivo: ") + reason;
}
} // namespace qm::test
