#include "errorreport.h"

#include <QMessageBox>

namespace orbisko {
namespace {
MessageHook& hook()
{
    static MessageHook h;
    return h;
}
} // namespace

void setMessageHook(MessageHook h) { hook() = std::move(h); }

void showMessage(QWidget* parent, const QString& caption, const QString& text)
{
    if (hook()) {
        hook()(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void showErrorReport(const QString& text)
{
    if (hook()) {
        hook()(QString::fromUtf8(kApplicationTitle), text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void showErrorReport(const std::exception& e) { showErrorReport(QString::fromUtf8(e.what())); }

OrbiskoApplication::OrbiskoApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QString::fromUtf8(kApplicationTitle));
}

bool OrbiskoApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showErrorReport(e);
    } catch (...) {
        showErrorReport(QStringLiteral("Neznáma chyba"));
    }
    return false;
}

} // namespace orbisko
