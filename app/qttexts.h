#pragma once
// Slovak texts for Qt's own dialogs (open file, colour, message boxes).
//
// Debian's Slovak translation of qtbase (qt6-translations-l10n) is an old one: the buttons of
// Qt 6's dialogs ask for their texts in the context "QPlatformTheme", which it lacks (it has them
// under the older "QDialogButtonBox"), and a few newer texts of the colour and file dialogs are
// missing from it. Left alone, "Cancel" and "Pick Screen Color" stay English.
#include <QTranslator>

class QCoreApplication;

namespace orbisko {

// Answers what the installed translation leaves out: the buttons through the installed
// translation's older context, the rest from a small table of its own.
class QtTextsSupplement : public QTranslator {
public:
    explicit QtTextsSupplement(const QTranslator* installed, QObject* parent = nullptr);
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

private:
    const QTranslator* installed_;
};

// Loads qtbase's Slovak translation where it is installed and puts the supplement in front of it.
// Both live as long as the application.
void installSlovakQtTexts(QCoreApplication& app);

} // namespace orbisko
