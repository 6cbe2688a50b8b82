// Test entry: a QCoreApplication gives the serial port and the database the
// event dispatcher they expect.

#include "core/common/regional.h"
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qm::useRegionalLocale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
