// Qt's own dialogs speak Slovak: every text the open-file and colour dialogs ask for finds a
// translation, the buttons included.
#include "qttexts.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace orbisko;

namespace {

// Installed before the others, so it is asked only when none of them had a text.
class Untranslated : public QTranslator {
public:
    mutable QSet<QString> seen;
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // Key names (the shortcut column of a menu, "Alt+Left") stay as the keyboard labels them.
        if (!source || !*source || qstrcmp(context, "QShortcut") == 0 ||
            QRegularExpression(QStringLiteral("^(Alt|Ctrl|Shift|Meta)\\+")).match(QString::fromUtf8(source)).hasMatch())
            return {};
        seen.insert(QString::fromUtf8(context) + QStringLiteral(" | ") + QString::fromUtf8(source));
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

class QtTextsTest : public QObject {
    Q_OBJECT
    Untranslated untranslated;

private slots:
    void initTestCase()
    {
        QCoreApplication::installTranslator(&untranslated);
        installSlovakQtTexts(*QCoreApplication::instance());
        if (QCoreApplication::translate("QDialogButtonBox", "Cancel") == QLatin1String("Cancel"))
            QSKIP("qtbase's Slovak translation (qt6-translations-l10n) is not installed");
    }

    void dialogsAskOnlyForTextsThatHaveASlovakOne()
    {
        untranslated.seen.clear();
        {
            QFileDialog files(nullptr, QString(), QDir::tempPath(), QStringLiteral("Obrázky (*.jpg *.bmp)"));
            files.setOption(QFileDialog::DontUseNativeDialog);
            files.setFileMode(QFileDialog::ExistingFile);
            files.show();
            QTest::qWait(300);
            files.reject();
        }
        {
            QColorDialog colours;
            colours.setOption(QColorDialog::DontUseNativeDialog);
            colours.show();
            QTest::qWait(100);
            colours.reject();
        }
        QStringList seen(untranslated.seen.begin(), untranslated.seen.end());
        seen.sort();
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
    }

    void buttonsSpeakSlovak()
    {
        struct Case {
            QDialogButtonBox::StandardButton button;
            const char* text;
        };
        const Case cases[] = {
            {QDialogButtonBox::Cancel, "Zrušiť"},
            {QDialogButtonBox::Open, "Otvoriť"},
            {QDialogButtonBox::Ok, "OK"},
        };
        QDialogButtonBox box;
        for (const Case& c : cases)
            QCOMPARE(box.addButton(c.button)->text(), QString::fromUtf8(c.text));
        QColorDialog colours;
        colours.setOption(QColorDialog::DontUseNativeDialog);
        QStringList texts;
        for (const QPushButton* b : colours.findChildren<QPushButton*>())
            texts << b->text();
        QVERIFY2(texts.contains(QStringLiteral("&Vybrať farbu z obrazovky")), qPrintable(texts.join(", ")));
    }
};

QTEST_MAIN(QtTextsTest)
#include "test_qttexts.moc"
