#pragma once
// The application's default error report and its message boxes.
#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace orbisko {

// The application's title: the taskbar text and the caption of its message boxes.
constexpr const char* kApplicationTitle = "Orbisko";

// Every box the application shows goes through here; tests install a hook that records the
// caption and text instead of opening a modal box.
using MessageHook = std::function<void(const QString& caption, const QString& text)>;
void setMessageHook(MessageHook hook);

// A modal box with one OK button.
void showMessage(QWidget* parent, const QString& caption, const QString& text);

// The default error report: a modal box captioned with the application's title ("Orbisko") that
// shows the error's own text; the application then goes on.
void showErrorReport(const QString& text);
void showErrorReport(const std::exception& e);

// Runs a handler and sends whatever escapes it to the default error report.
template <class F>
void guarded(F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        showErrorReport(e);
    } catch (...) {
        showErrorReport(QStringLiteral("Neznáma chyba"));
    }
}

// The application object: an exception that leaves an event handler ends up in the default error
// report instead of ending the program.
class OrbiskoApplication : public QApplication {
public:
    OrbiskoApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace orbisko
