/*
 * Fills a QTest data table with sender addresses from outside and the file name part each must
 * give. The rows expect slashes, backslashes, colons, blanks, commas, control characters, line
 * breaks and characters outside ASCII each to become an underscore, while dots stay.
 */
#include "common/addressCases.h"

#include <QLatin1Char>
#include <QString>
#include <QTest>

namespace addressCases
{

void addRows()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("part");
    QTest::newRow("parent folders") << "../../x"
                                    << ".._.._x";
    QTest::newRow("absolute") << "/etc/cron.d/x"
                              << "_etc_cron.d_x";
    QTest::newRow("backslashes") << "..\\..\\x"
                                 << ".._.._x";
    QTest::newRow("control characters") << QStringLiteral("a\x01\tb\x7f") << "a__b_";
    QTest::newRow("line breaks") << "a\r\nb"
                                 << "a__b";
    QTest::newRow("slash, colon, blank, comma") << "a/b:c d,e"
                                                << "a_b_c_d_e";
    QTest::newRow("outside ASCII") << QStringLiteral("caf\u00e9\u20ac") << "caf__";
    QTest::newRow("only dots") << ".."
                               << "..";
    QTest::newRow("empty") << ""
                           << "";
    // 300 nines come out as the first 100, so the part is cut to 100 characters.
    QTest::newRow("very long") << QString(300, QLatin1Char('9')) << QString(100, QLatin1Char('9'));
}

} // namespace addressCases
