// Lines of text drawn by the font engine into wheel cells, and laid out along the rings.
#include "ringwalk.h"
#include "textraster.h"

#include <QFontDatabase>
#include <QtTest>

#include <string>
#include <vector>

using namespace orbisko;

namespace {

std::vector<std::string> rows(const TextRaster& t)
{
    std::vector<std::string> out;
    for (int y = 0; y < t.height; ++y) {
        std::string row;
        for (int x = 0; x < t.width; ++x)
            row += t.at(x, y) ? '#' : '.';
        out.push_back(row);
    }
    return out;
}

QString shown(const std::vector<std::string>& r)
{
    QString s;
    for (const std::string& row : r)
        s += QString::fromStdString(row) + '\n';
    return s;
}

} // namespace

class TestTextRaster : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFontDatabase::families().contains(QString::fromLatin1(kDefaultRimFont)))
            QSKIP("DejaVu Sans is not installed (fonts-dejavu-core)");
    }

    void oneGlyph()
    {
        // "F" in DejaVu Sans Bold, 10 rings high, one column per ring: the letter fills the ten
        // rows, and stretched to two columns per ring it is twice as wide.
        const TextRaster t = renderTextLine(QStringLiteral("F"), QString(), true, 10, 1.0);
        const std::vector<std::string> expected = {
            "#######", "#######", "###....", "###....", "#######",
            "######.", "###....", "###....", "###....", "###....",
        };
        QCOMPARE(shown(rows(t)), shown(expected));
        const TextRaster wide = renderTextLine(QStringLiteral("F"), QString(), true, 10, 2.0);
        QVERIFY2(wide.width >= 13 && wide.width <= 15, qPrintable(shown(rows(wide))));
        QCOMPARE(renderTextLine(QStringLiteral("  F "), QString(), true, 10, 1.0).ink, t.ink);
    }

    void fitsOrNot()
    {
        RimTextRequest r;
        r.line1 = QStringLiteral("AHOJ SVET");
        r.layout.N = 496;
        r.layout.lineRings = 12;
        const BitGrid bits = layRimTextLines(r);
        QVERIFY(std::count(bits.begin(), bits.end(), 0) > 200);

        r.line1 = QStringLiteral("AHOJ SVET, AHOJ SVET, AHOJ SVET");
        r.layout.N = 128;
        try {
            layRimTextLines(r);
            QFAIL("a long text fits in 128 positions");
        } catch (const RimTextError& e) {
            QCOMPARE(e.kind, RimTextError::TooLong);
            QCOMPARE(e.available, 128);
            QVERIFY(e.needed > 128);
        }

        // A pasted book is refused the same way, at a bounded cost.
        r.line1 = QString(100000, QLatin1Char('W'));
        r.layout.N = 512;
        try {
            layRimTextLines(r);
            QFAIL("100000 letters fit");
        } catch (const RimTextError& e) {
            QCOMPARE(e.kind, RimTextError::TooLong);
        }
    }
};

QTEST_MAIN(TestTextRaster)
#include "test_textraster.moc"
